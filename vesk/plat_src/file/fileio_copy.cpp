// Range copies inside and between open files, and whole-file copies.
#include "vesk/plat_src/file/fileio_internal.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/file/fileio";
constexpr int32_t kMinCopyBuffer = 2050;
constexpr int32_t kFileCopyChunk = 8192;

void report(const ProgressRecord* progress, int32_t total, int32_t done) {
    if (progress && progress->callback)
        progress->callback(total + progress->totalBase, done + progress->doneBase, progress->user);
}

// Two FileRefs on one host file must be copied like one file, or an
// overlapping move would read bytes it has already overwritten.
bool same_host_file(const FileRef* a, const FileRef* b) {
    if (a == b) return true;
    if (a->volume == volRamDisk || b->volume == volRamDisk) return a->volume == b->volume;
    struct stat sa, sb;
    return fstat(a->hostFile, &sa) == 0 && fstat(b->hostFile, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Allocates min(length, chunk) bytes, halving while the allocator refuses.
Err alloc_buffer(uint8_t** out, int32_t* size, int32_t length, int32_t chunk) {
    int32_t want = length < chunk ? length : chunk;
    Err err = errMemNoMemory;
    while (true) {
        err = MEM_Alloc(out, want, 0, false, 0, kSrc, __LINE__);
        if (err == 0) {
            *size = want;
            return errNone;
        }
        want /= 2;
        if (want < kMinCopyBuffer) return err;
    }
}

Err move_chunk(FileRef* src, FileRef* dst, int32_t from, int32_t to, int32_t n, uint8_t* buffer) {
    FILE_Seek(src, from, fileSeekStart);
    if (FILE_Read(src, buffer, n) != n) return errFileReadShort;
    FILE_Seek(dst, to, fileSeekStart);
    if (FILE_Write(dst, buffer, n) != n) return errFileWriteFailed;
    return errNone;
}

// Grows the file to end by writing zeroed buffer-sized pieces at its end,
// so that the backward copy only ever writes inside the file.
Err extend_to(FileRef* file, int32_t end, uint8_t* buffer, int32_t bufferSize) {
    int32_t size = FILE_Size(file);
    if (size < 0) return errFileReadShort;
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    FILE_Seek(file, size, fileSeekStart);
    while (size < end) {
        int32_t n = end - size < bufferSize ? end - size : bufferSize;
        if (FILE_Write(file, buffer, n) != n) return errFileWriteFailed;
        size += n;
    }
    return errNone;
}

Err copy_forward(FileRef* src, FileRef* dst, int32_t from, int32_t to, int32_t length,
                 uint8_t* buffer, int32_t bufferSize, const ProgressRecord* progress) {
    for (int32_t done = 0; done < length;) {
        int32_t n = length - done < bufferSize ? length - done : bufferSize;
        Err err = move_chunk(src, dst, from + done, to + done, n, buffer);
        if (err != errNone) return err;
        done += n;
        report(progress, length, done);
    }
    return errNone;
}

Err copy_backward(FileRef* src, FileRef* dst, int32_t from, int32_t to, int32_t length,
                  uint8_t* buffer, int32_t bufferSize, const ProgressRecord* progress) {
    for (int32_t done = 0; done < length;) {
        int32_t n = length - done < bufferSize ? length - done : bufferSize;
        int32_t offset = length - done - n;
        Err err = move_chunk(src, dst, from + offset, to + offset, n, buffer);
        if (err != errNone) return err;
        done += n;
        report(progress, length, done);
    }
    return errNone;
}

} // namespace

Err FILE_CopyRange(FileRef* src, FileRef* dst, int32_t srcOffset, int32_t dstOffset,
                   int32_t length, void* buffer, int32_t chunkSize, const ProgressRecord* progress) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (!file_checked(g, src) || !file_checked(g, dst)) return errFileBadVolume;
    if (srcOffset < 0 || dstOffset < 0 || length < 0 || chunkSize <= 0) return errFileBadVolume;
    if (static_cast<int64_t>(srcOffset) + length > INT32_MAX ||
        static_cast<int64_t>(dstOffset) + length > INT32_MAX)
        return errFileBadVolume;
    if (length == 0) return errNone;

    uint8_t* work = static_cast<uint8_t*>(buffer);
    uint8_t* owned = nullptr;
    int32_t workSize = chunkSize;
    if (!work) {
        Err err = alloc_buffer(&owned, &workSize, length, chunkSize);
        if (err != errNone) return err;
        work = owned;
    }
    int32_t srcPosition = FILE_Tell(src);
    int32_t dstPosition = FILE_Tell(dst);
    report(progress, length, 0);

    Err err = errNone;
    if (!same_host_file(src, dst) || dstOffset <= srcOffset) {
        err = copy_forward(src, dst, srcOffset, dstOffset, length, work, workSize, progress);
    } else {
        err = extend_to(dst, dstOffset + length, work, workSize);
        if (err == errNone)
            err = copy_backward(src, dst, srcOffset, dstOffset, length, work, workSize, progress);
    }

    if (srcPosition >= 0) FILE_Seek(src, srcPosition, fileSeekStart);
    if (dstPosition >= 0) FILE_Seek(dst, dstPosition, fileSeekStart);
    MEM_Free(&owned, 0, kSrc, __LINE__);
    report(progress, length, length);
    return err;
}

Err FILE_CopyFile(int16_t srcVolume, const char* srcDir, const char* srcName, int16_t dstVolume,
                  const char* dstDir, const char* dstName, const ProgressRecord* progress) {
    return FILE_CopyFileThen(srcVolume, srcDir, srcName, dstVolume, dstDir, dstName, progress,
                             nullptr, nullptr);
}

Err FILE_CopyFileThen(int16_t srcVolume, const char* srcDir, const char* srcName,
                      int16_t dstVolume, const char* dstDir, const char* dstName,
                      const ProgressRecord* progress, FileCopyFinish finish, void* user) {
    if (!file_globals()) return errFileNotStarted;
    if (!(FILE_VolumeFlags(srcVolume) & volAttrCopyFrom) || !(FILE_VolumeFlags(dstVolume) & volAttrCopyTo))
        return errFileCopyRefused;
    FileRef* src = nullptr;
    Err err = FILE_Open(&src, srcVolume, srcDir, srcName, fileModeRead);
    if (err != errNone) return err;
    // A database whose change was cut short holds torn bytes until its
    // journal is rolled back; the copy must carry the whole database.
    // A journal that was not the file's own is set aside and the file,
    // sound as far as anyone can tell, copied as it is.
    err = DB_Recover(src);
    if (err == errDbJournalStale) err = errNone;
    if (err != errNone) {
        FILE_Close(&src);
        return err;
    }
    // The RAM disk holds one file, so a copy there cannot be made beside.
    const bool beside = dstVolume != volRamDisk && file_is_plain_name(dstName);
    const std::string part = beside ? std::string(dstName) + kFileCopyingSuffix : std::string();
    // The copy is renamed over the destination, which would slip past a
    // hold another of our programs has on it: it is held here as well.
    bool held = false;
    if (beside && FILE_Exists(dstVolume, dstDir, dstName)) {
        err = FILE_Hold(dstVolume, dstDir, dstName);
        if (err == errFileInUse) {
            FILE_Close(&src);
            return err;
        }
        held = err == errNone;
    }
    FileRef* dst = nullptr;
    // The finishing step may read what was copied (a database's header).
    err = FILE_Open(&dst, dstVolume, dstDir, beside ? part.c_str() : dstName,
                    finish ? fileModeReadWrite : fileModeWrite);
    if (err == errNone) {
        int32_t size = FILE_Size(src);
        err = size < 0 ? errFileReadShort
                       : FILE_CopyRange(src, dst, 0, 0, size, nullptr, kFileCopyChunk, progress);
        // A longer old file under the name would otherwise keep its tail
        // behind the copy, and a database's last record runs to the end.
        if (err == errNone) err = FILE_Truncate(dst, size);
        if (err == errNone && finish) err = finish(dst, user);
        if (err == errNone && beside) err = FILE_Flush(dst);
    }
    const bool opened = dst != nullptr;
    FILE_Close(&dst);
    FILE_Close(&src);
    if (beside && opened) {
        if (err == errNone) err = FILE_Rename(dstVolume, dstDir, part.c_str(), dstName);
        if (err != errNone) FILE_Delete(dstVolume, dstDir, part.c_str());
    }
    if (held) FILE_Release(dstVolume, dstDir, dstName);
    return err;
}
