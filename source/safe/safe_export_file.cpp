// Writing an export file all-or-nothing and reading an import file.
#include "source/safe/safe_export_file.h"

#include "vesk/plat_src/file/dbase.h"

#include <string.h>

namespace {

// Bytes gathered before they go to the file in one write.
constexpr size_t kWriteChunk = 64 * 1024;
// Bytes asked of the file in one read.
constexpr int32_t kReadChunk = 64 * 1024;

} // namespace

void SAFE_ExportWipe(std::string* text) {
    if (!text->empty()) explicit_bzero(text->data(), text->size());
    text->clear();
}

ExportFileWriter::~ExportFileWriter() {
    if (file_ != nullptr) abandon();
    SAFE_ExportWipe(&buffer_);
}

Err ExportFileWriter::open(int16_t volume, const char* dir, const char* name) {
    if (name == nullptr || name[0] == '\0') return errFileBadName;
    std::string checked = name;
    if (!FILE_CheckName(volume, checked.data(), false)) return errFileBadName;
    volume_ = volume;
    dir_ = dir;
    name_ = name;
    work_ = name_ + kExportWorkSuffix;
    failed_ = false;
    // A work file left by an export that was cut short is started afresh,
    // so that it is created with owner-only rights and holds nothing old.
    if (FILE_Exists(volume, dir, work_.c_str())) FILE_Delete(volume, dir, work_.c_str());
    if (FILE_Exists(volume, dir, work_.c_str())) return errFileCannotOpen;
    Err err = FILE_Open(&file_, volume, dir, work_.c_str(), fileModeWrite);
    if (err != errNone) return err;
    if (FILE_VolumeFlags(volume) & volAttrFilesAreDatabases) {
        const uint16_t attributes = dbAttrBackup;
        const FourCC type = kExportFileType, creator = kExportFileCreator;
        err = DB_SetInfo(file_, 0, name, &attributes, nullptr, nullptr, nullptr, nullptr, &type,
                         &creator);
        // The text follows the database header.
        FILE_Seek(file_, 0, fileSeekEnd);
    }
    if (err != errNone) abandon();
    return err;
}

bool ExportFileWriter::flush() {
    if (failed_ || file_ == nullptr) return false;
    if (!buffer_.empty()) {
        const int32_t length = int32_t(buffer_.size());
        failed_ = FILE_Write(file_, buffer_.data(), length) != length;
        SAFE_ExportWipe(&buffer_);
    }
    return !failed_;
}

bool ExportFileWriter::write(std::string_view bytes) {
    if (failed_ || file_ == nullptr) return false;
    buffer_.append(bytes);
    return buffer_.size() < kWriteChunk || flush();
}

Err ExportFileWriter::commit() {
    if (file_ == nullptr) return errFileBadVolume;
    Err err = flush() ? FILE_Flush(file_) : errFileWriteFailed;
    if (err != errNone) {
        abandon();
        return err;
    }
    FILE_Close(&file_);
    err = FILE_Rename(volume_, dir_.c_str(), work_.c_str(), name_.c_str());
    if (err != errNone) FILE_Delete(volume_, dir_.c_str(), work_.c_str());
    return err;
}

void ExportFileWriter::abandon() {
    FILE_Close(&file_);
    FILE_Delete(volume_, dir_.c_str(), work_.c_str());
    failed_ = true;
}

ImportRead SAFE_ImportFileRead(int16_t volume, const char* dir, const char* name,
                               std::string* out) {
    SAFE_ExportWipe(out);
    FileRef* file = nullptr;
    if (FILE_Open(&file, volume, dir, name, fileModeRead) != errNone) return ImportRead::unreadable;
    const int32_t size = FILE_Size(file);
    ImportRead result = size < 0 ? ImportRead::unreadable
                        : size > kImportLimit ? ImportRead::tooLarge
                                              : ImportRead::done;
    if (result == ImportRead::done) {
        // The file may grow while it is read: reading stops one byte past
        // the limit, which is enough to tell.
        out->reserve(size_t(size));
        char chunk[kReadChunk];
        for (;;) {
            const int32_t room = kImportLimit + 1 - int32_t(out->size());
            const int32_t got = FILE_Read(file, chunk, room < kReadChunk ? room : kReadChunk);
            if (got <= 0) break;
            out->append(chunk, size_t(got));
            if (out->size() > size_t(kImportLimit)) {
                result = ImportRead::tooLarge;
                break;
            }
        }
        explicit_bzero(chunk, sizeof chunk);
    }
    FILE_Close(&file);
    if (result != ImportRead::done) SAFE_ExportWipe(out);
    return result;
}
