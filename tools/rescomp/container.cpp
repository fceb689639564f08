/*
 * Collects resources and name-only entries in a ResourceSet and writes them out as a container
 * image. Callers add everything first, call finish once so that automatic ids are fixed and the
 * name table (TTBL 1) is appended, then pass resources() to build_container. That image lays out
 * the bodies, then the directory, then the trailer. append_container later moves a stand-alone
 * image's offsets by the program's size.
 */
#include "container.h"

#include "bytes.h"

#include <fstream>
#include <map>
#include <set>

namespace rescomp {

namespace {

constexpr size_t kTrailerSize = 12;
constexpr size_t kEntrySize = 16;

uint32_t get_u32(const std::string& in, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(in[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(in[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(in[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(in[at + 3]));
}

void set_u32(std::string& out, size_t at, uint32_t v) {
    std::string bytes;
    put_u32(bytes, v);
    out.replace(at, 4, bytes);
}

// "file:line", or the file alone when the line is 0, as for the whole-file locations used in this
// file.
std::string place(const Location& where) {
    return where.file + (where.line > 0 ? ":" + std::to_string(where.line) : "");
}

} // namespace

void ResourceSet::add(Resource resource) {
    for (const Resource& other : resources_) {
        if (other.type != resource.type) continue;
        // Automatic ids are never compared here, so any number of kAutoId resources of one type
        // can coexist until finish numbers them.
        if (resource.id != kAutoId && other.id == resource.id)
            throw CompileError(resource.where, fourcc_text(resource.type) + " " +
                                                   std::to_string(resource.id) +
                                                   " is already defined at " + place(other.where));
        // A name of 0 means no name, so unnamed resources never collide.
        if (resource.name != 0 && other.name == resource.name)
            throw CompileError(resource.where, fourcc_text(resource.type) + " '" +
                                                   fourcc_text(resource.name) +
                                                   "' is already defined at " +
                                                   place(other.where));
    }
    resources_.push_back(std::move(resource));
}

void ResourceSet::add_name(uint32_t type, uint32_t name, int64_t id, const Location& where) {
    for (const Resource& other : names_)
        if (other.type == type && other.id == id)
            throw CompileError(where, fourcc_text(type) + " " + std::to_string(id) +
                                          " is already named at " + place(other.where));
    names_.push_back(Resource{type, id, name, {}, where});
}

void ResourceSet::finish() {
    // Explicit ids per type are gathered first, so an automatic id never takes one written later
    // in the input.
    std::map<uint32_t, std::set<int64_t>> used;
    for (const Resource& r : resources_)
        if (r.id != kAutoId) used[r.type].insert(r.id);
    for (Resource& r : resources_) {
        if (r.id != kAutoId) continue;
        // First free id from kFirstAutoId up. With explicit 1000 and 1001, the first automatic
        // resource gets 1002 and the next 1003.
        int64_t id = kFirstAutoId;
        while (used[r.type].count(id)) ++id;
        if (id > 0xFFFF)
            throw CompileError(r.where, "no free automatic id left for " + fourcc_text(r.type));
        r.id = id;
        used[r.type].insert(id);
    }

    // The table goes through add after numbering, so an input that defines its own TTBL 1 is
    // reported as a duplicate.
    Resource table{kTypeNameTable, 1, 0, "TTBL", {"<name table>", 0}};
    std::string entries;
    // Each named resource, then each name-only entry, gives 12 bytes: type, name, id. The body is
    // the byte count of these entries, then the entries.
    for (const std::vector<Resource>* list : {&resources_, &names_})
        for (const Resource& r : *list) {
            if (r.name == 0) continue;
            put_u32(entries, r.type);
            put_u32(entries, r.name);
            put_u32(entries, static_cast<uint32_t>(r.id));
        }
    put_u32(table.body, static_cast<uint32_t>(entries.size()));
    table.body += entries;
    add(std::move(table));
}

std::string build_container(const std::vector<Resource>& resources, uint32_t base) {
    std::string data;
    std::string directory;
    for (const Resource& r : resources) {
        // Offsets are absolute in the final file. With base 0 and bodies of 8 and 4 bytes, the
        // entries say 0 and 8, the directory starts at 12 (32 bytes), and the trailer makes the
        // image 56 bytes.
        const uint64_t offset = uint64_t{base} + data.size();
        if (offset + r.body.size() > 0xFFFFFFFFu)
            throw CompileError(r.where, "the container would pass 4 GiB");
        put_u32(directory, r.type);
        put_u32(directory, static_cast<uint32_t>(r.id));
        put_u32(directory, static_cast<uint32_t>(offset));
        put_u32(directory, static_cast<uint32_t>(r.body.size()));
        data += r.body;
    }
    const uint64_t directoryOffset = uint64_t{base} + data.size();
    if (directoryOffset + directory.size() + kTrailerSize > 0xFFFFFFFFu)
        throw CompileError({"<container>", 0}, "the container would pass 4 GiB");
    std::string out = data + directory + "TRES";
    put_u32(out, static_cast<uint32_t>(directoryOffset));
    put_u32(out, static_cast<uint32_t>(directory.size()));
    return out;
}

void append_container(const std::string& program, const std::string& container) {
    const Location where{container, 0};
    std::string image = read_binary(container, where);
    if (image.size() < kTrailerSize || image.compare(image.size() - kTrailerSize, 4, "TRES") != 0)
        throw CompileError(where, "not a resource container");
    const size_t trailer = image.size() - kTrailerSize;
    const uint32_t dirOffset = get_u32(image, trailer + 4);
    const uint32_t dirSize = get_u32(image, trailer + 8);
    // The directory must be whole 16-byte entries ending exactly at the trailer.
    if (dirSize % kEntrySize != 0 || uint64_t{dirOffset} + dirSize != trailer)
        throw CompileError(where, "damaged resource container");

    std::ifstream probe(program, std::ios::binary | std::ios::ate);
    if (!probe) throw CompileError({program, 0}, "cannot read the program file");
    // Opened at the end, so the read position is the program's size, the base every offset moves
    // by.
    const uint64_t base = static_cast<uint64_t>(probe.tellg());
    probe.close();
    if (base + image.size() > 0xFFFFFFFFu)
        throw CompileError({program, 0}, "the program is too large for 32-bit offsets");

    // Only each entry's offset field (byte 8) and the trailer's directory offset change. For a
    // 1000-byte program, offset 0 becomes 1000; sizes stay as they are.
    for (size_t at = dirOffset; at < trailer; at += kEntrySize)
        set_u32(image, at + 8, static_cast<uint32_t>(get_u32(image, at + 8) + base));
    set_u32(image, trailer + 4, static_cast<uint32_t>(dirOffset + base));

    std::ofstream out(program, std::ios::binary | std::ios::app);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out) throw CompileError({program, 0}, "cannot append the resources");
}

} // namespace rescomp
