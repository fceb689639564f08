// The resources collected from all inputs and the container file they are
// written to: bodies packed one after another, 16-byte directory entries,
// and the 12-byte "TRES" trailer, all integers big-endian.
#pragma once

#include "source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rescomp {

constexpr uint32_t kTypeNameTable = 0x5454424C; // 'TTBL'

// An id still to be chosen: the compiler gives it the first free id from
// kFirstAutoId up once every explicit id of the type is known.
constexpr int64_t kAutoId = -1;
constexpr uint32_t kFirstAutoId = 1000;

struct Resource {
    uint32_t type = 0;
    int64_t id = kAutoId;
    uint32_t name = 0; // 0: no name table entry
    std::string body;
    Location where;
};

class ResourceSet {
  public:
    // Adds a resource in directory order. A second resource with the same
    // type and explicit id, or the same type and name, is an error naming
    // both places.
    void add(Resource resource);
    // Adds a name-table entry without a resource behind it. Such names may
    // repeat (one command name stands for items of several menu bars); a
    // second entry with the same type and id is an error naming both places.
    void add_name(uint32_t type, uint32_t name, int64_t id, const Location& where);
    // Chooses the automatic ids and appends the name table (TTBL 1).
    void finish();
    const std::vector<Resource>& resources() const { return resources_; }

  private:
    std::vector<Resource> resources_;
    std::vector<Resource> names_; // name-only entries: no body, no directory entry
};

// The container image for resources whose bodies start at file offset
// `base` (0 for a stand-alone container file).
std::string build_container(const std::vector<Resource>& resources, uint32_t base);

// Appends the stand-alone container `container` to `program`, moving every
// absolute offset in it by the program's size, so that the result reads as
// if the container had been built for that place. Throws CompileError.
void append_container(const std::string& program, const std::string& container);

} // namespace rescomp
