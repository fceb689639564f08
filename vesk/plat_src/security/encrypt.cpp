#include "vesk/plat_src/security/encrypt.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/machine/harden.h"
#include "vesk/plat_src/security/enc_aes.h"
#include "vesk/plat_src/security/enc_blow.h"
#include "vesk/plat_src/security/enc_bytes.h"
#include "vesk/plat_src/security/enc_md5.h"
#include "vesk/plat_src/security/enc_mdc.h"
#include "vesk/plat_src/security/enc_xor.h"

#include <cstring>
#include <string.h>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/security/encrypt";

struct CipherEntry {
    FourCC id;
    uint16_t excludeBit;
    const char* name;
    int16_t keyBits;
};

constexpr CipherEntry kCiphers[] = {
    {kEncNone, encExcludeNone, "- None -", 0},
    {kEncXor, encExcludeXor, "XOR", 64},
    {kEncMdc, encExcludeMdc, "MDC/MD5-128", 128},
    {kEncBlowfish, encExcludeBlowfish, "Blowfish-128", 128},
    {kEncAes, encExcludeAes, "AES-128", 128},
};

enum class Method { none, additive, mdc, blowfish, aes };

// A block cipher is only used on data of at least one block and with its
// tables; everything else goes through MDC, so that both directions always
// agree on the method for a given length.
Method choose_method(FourCC id, int32_t length, const void* tables) {
    if (id == 0 || id == kEncNone) return Method::none;
    if (id == kEncXor) return Method::additive;
    if (id == kEncMdc) return Method::mdc;
    if (id == kEncAes)
        return length >= int32_t(kAesBlockSize) && tables != nullptr ? Method::aes : Method::mdc;
    // Blowfish and any unknown id. Data too short for Blowfish is also too
    // short for AES, so the AES step can never apply here.
    return length >= int32_t(kBlowBlockSize) && tables != nullptr ? Method::blowfish : Method::mdc;
}

bool is_block_method(Method m) {
    return m == Method::blowfish || m == Method::aes;
}

// The 16 key bytes of one piece: the key words big-endian, word 1 advanced
// by the piece's byte offset.
void piece_key(uint8_t out[16], const uint32_t key[4], uint32_t offset) {
    for (unsigned i = 0; i < 4; ++i)
        ENC_StoreBE32(out + 4 * i, i == 1 ? key[i] + offset : key[i]);
}

// Key schedules to reuse across the pieces of a whole-database conversion.
// Either pointer may be null: the cipher then keys a schedule of its own
// for this one piece.
struct ScheduleSlot {
    BlowfishSchedule* blowfish;
    AesSchedule* aes;
};

// Runs one method over the data. The Blowfish schedule of a one-shot call
// comes from the allocator; its failure leaves the data unchanged.
Err run_method(Method method, bool encipher, uint8_t* data, int32_t length, uint8_t* work,
               int32_t workSize, const uint32_t key[4], uint32_t offset, uint16_t flags,
               const void* tables, ScheduleSlot slot) {
    const auto n = uint32_t(length);
    const auto w = uint32_t(workSize);
    const bool variant = (flags & encFlagVariant) != 0;
    const auto* table = static_cast<const uint8_t*>(tables);
    uint8_t bytes[16];
    piece_key(bytes, key, offset);
    Err err = errNone;
    switch (method) {
    case Method::none:
        break;
    case Method::additive:
        ENC_XorCrypt(encipher, data, n, work, w, key[0]);
        break;
    case Method::mdc:
        ENC_MdcCrypt(encipher, data, n, work, w, bytes);
        break;
    case Method::blowfish:
        if (slot.blowfish != nullptr) {
            ENC_BlowfishSetKey(slot.blowfish, bytes, table, variant);
            ENC_BlowfishApply(slot.blowfish, encipher, data, n, work, w);
        } else if (ENC_BlowfishCrypt(encipher, data, n, work, w, bytes, table, variant) != 0) {
            err = errEncFailed;
        }
        break;
    case Method::aes:
        if (slot.aes != nullptr) {
            ENC_AesSetKey(slot.aes, bytes, table, variant);
            ENC_AesApply(slot.aes, encipher, data, n, work, w);
        } else {
            ENC_AesCrypt(encipher, data, n, work, w, bytes, table, variant);
        }
        break;
    }
    explicit_bzero(bytes, sizeof bytes);
    return err;
}

// ---- Whole databases ------------------------------------------------------

// One schedule per distinct piece key that recurs: records of ordinary and
// secret kind each get a slot for pieces at offset 0 (every record shorter
// than a piece is keyed the same) and one for later pieces.
struct RecordSchedules {
    BlowfishSchedule blowfish[2][2];
    AesSchedule aes[2][2];
};

struct Conversion {
    bool encipher;
    uint16_t first;
    uint16_t count;
    FourCC id[2];          // ordinary, secret
    const void* tables[2]; // ordinary, secret
    const uint32_t* key;
    uint16_t flags;
    CryptProgress progress;
    uintptr_t user;
    uint8_t* piece; // first half of the buffer
    uint8_t* work;  // second half
    RecordSchedules* schedules;
};

uint16_t report(const Conversion& c, int16_t phase, int32_t done, int32_t offset, int32_t length) {
    if (c.progress == nullptr) return 0;
    return c.progress(phase, uint16_t(done), c.count, c.piece, offset, length, c.user);
}

// Converts one piece: holds it, runs the cipher in the buffer and writes it
// back. A stop from the callback releases the piece unwritten.
Err convert_piece(const Conversion& c, DbRef* db, uint16_t index, int32_t done, int kind,
                  int32_t offset, int32_t length) {
    DbRecord* rec = nullptr;
    void* held = DB_GetRecord(&rec, db, index, offset, length);
    if (held == nullptr) return errEncFailed;
    std::memcpy(c.piece, held, size_t(length));
    Err err = report(c, 0, done, offset, length);
    if (err == errNone) {
        const Method method = choose_method(c.id[kind], length, c.tables[kind]);
        ScheduleSlot slot{nullptr, nullptr};
        if (c.schedules != nullptr) {
            const int at = offset == 0 ? 0 : 1;
            slot = {&c.schedules->blowfish[kind][at], &c.schedules->aes[kind][at]};
        }
        err = run_method(method, c.encipher, c.piece, length, c.work, kEncPieceSize, c.key,
                         uint32_t(offset), c.flags, c.tables[kind], slot);
    }
    if (err == errNone) err = report(c, 1, done, offset, length);
    if (err == errNone && DB_RecordWrite(rec, 0, c.piece, length) != errNone) err = errEncFailed;
    // The held copy ends up with clear text in one direction or the other.
    explicit_bzero(held, size_t(length));
    DB_ReleaseRecord(&rec);
    return err;
}

Err convert_record(const Conversion& c, DbRef* db, uint16_t index) {
    uint16_t flags = 0;
    if (DB_RecordGetAttr(db, index, &flags, nullptr) != errNone) return errEncFailed;
    const int kind = (flags & dbRecSecret) != 0 ? 1 : 0;
    const bool deleted = (flags & dbRecDeleted) != 0;
    if (deleted) {
        const uint16_t live = uint16_t(flags & ~dbRecDeleted);
        if (DB_RecordSetAttr(db, index, &live, nullptr) != errNone) return errEncFailed;
    }
    const int32_t size = DB_RecordSize(db, index);
    const int32_t done = int32_t(index) - c.first;
    Err err = errNone;
    for (int32_t offset = 0; err == errNone && offset < size; offset += kEncPieceSize) {
        const int32_t length = size - offset < kEncPieceSize ? size - offset : kEncPieceSize;
        err = convert_piece(c, db, index, done, kind, offset, length);
    }
    if (err == errNone && deleted && DB_RecordSetAttr(db, index, &flags, nullptr) != errNone)
        err = errEncFailed;
    return err;
}

Err convert_records(const Conversion& c, DbRef* db) {
    const int32_t total = DB_RecordCount(db);
    int32_t end = c.count == 0 ? total : int32_t(c.first) + c.count;
    if (end > total) end = total;
    for (int32_t i = c.first; i < end; ++i) {
        Err err = convert_record(c, db, uint16_t(i));
        if (err != errNone) return err;
    }
    return errNone;
}

// Opens the database for writing and converts it inside one atomic
// operation, so a stop or a failure leaves every record as it was. A
// missing file is not created and a file that is not a database is left
// alone.
Err convert_database(const Conversion& c, int16_t volume, const char* dir, const char* fileName) {
    if (!FILE_Exists(volume, dir, fileName)) return errEncFailed;
    DbRef* db = nullptr;
    if (FILE_Open(&db, volume, dir, fileName, fileModeReadWrite) != errNone) return errEncFailed;
    FourCC kind = 0;
    if (DB_GetInfo(db, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr) != errNone ||
        kind != kDbKindPalm || DB_BeginAtomic(db) != errNone) {
        FILE_Close(&db);
        return errEncFailed;
    }
    Err err = convert_records(c, db);
    if (err == errNone) {
        if (DB_CommitAtomic(db) != errNone) err = errEncFailed;
    } else {
        DB_RollbackAtomic(db);
    }
    FILE_Close(&db);
    return err;
}

} // namespace

int16_t ENC_CipherInfo(int16_t position, char* name, FourCC* id, uint32_t* reserved,
                       int16_t* keyBits, uint16_t exclude) {
    int16_t offered = 0;
    for (const CipherEntry& c : kCiphers) {
        if ((exclude & c.excludeBit) != 0) continue;
        if (offered == position) {
            if (name != nullptr && RES_GetString(name, kEncNameSize, c.id) == 0)
                STR_CopyN(name, c.name, kEncNameSize);
            if (id != nullptr) *id = c.id;
            if (reserved != nullptr) *reserved = 0;
            if (keyBits != nullptr) *keyBits = c.keyBits;
            return int16_t(position + 1);
        }
        ++offered;
    }
    return offered;
}

Err ENC_Digest(uint32_t out[4], const void* data, int32_t length, int16_t iterations,
               uint32_t tag) {
    // Only the first 64 bytes count, so a text is never read further.
    if (data == nullptr)
        length = 0;
    else if (length <= 0)
        length = int32_t(strnlen(static_cast<const char*>(data), 64));
    uint8_t block[64];
    ENC_DigestBlockInit(block, data, uint32_t(length), tag);
    const int32_t rounds = iterations < 0 ? -int32_t(iterations) : int32_t(iterations);
    ENC_Md5Block(out, block, uint32_t(rounds));
    explicit_bzero(block, sizeof block);
    return errNone;
}

Err ENC_Crypt(bool encipher, void* data, int32_t length, void* work, int32_t workSize, FourCC id,
              const uint32_t key[4], uint32_t offset, uint16_t flags, const void* tables) {
    const Method method = choose_method(id, length, tables);
    if (method == Method::none || length <= 0 || data == nullptr) return errNone;
    uint8_t* own = nullptr;
    if (work == nullptr || workSize <= 0) {
        if (MEM_Alloc(&own, kEncPieceSize, 0, false, 0, kSrc, __LINE__) != errNone)
            return errEncFailed;
        work = own;
        workSize = kEncPieceSize;
    }
    Err err = run_method(method, encipher, static_cast<uint8_t*>(data), length,
                         static_cast<uint8_t*>(work), workSize, key, offset, flags, tables,
                         ScheduleSlot{nullptr, nullptr});
    if (own != nullptr) {
        explicit_bzero(own, kEncPieceSize);
        MEM_Free(&own, 0, kSrc, __LINE__);
    }
    return err;
}

Err ENC_CryptRecords(bool encipher, int16_t volume, const char* dir, const char* fileName,
                     uint16_t first, uint16_t count, FourCC id, FourCC secretId,
                     const uint32_t key[4], uint16_t flags, const void* tables,
                     const void* secretTables, CryptProgress progress, uintptr_t user) {
    Conversion c{};
    c.encipher = encipher;
    c.first = first;
    c.count = count;
    c.id[0] = id;
    c.id[1] = secretId;
    c.tables[0] = tables;
    c.tables[1] = secretTables;
    c.key = key;
    c.flags = flags;
    c.progress = progress;
    c.user = user;
    uint8_t* buffer = nullptr;
    if (MEM_Alloc(&buffer, 2 * kEncPieceSize, 0, false, 0, kSrc, __LINE__) != errNone)
        return errEncNoBuffer;
    c.piece = buffer;
    c.work = buffer + kEncPieceSize;
    const bool blocks = is_block_method(choose_method(id, kEncPieceSize, tables)) ||
                        is_block_method(choose_method(secretId, kEncPieceSize, secretTables));
    if (blocks && MEM_Alloc(&c.schedules, int32_t(sizeof(RecordSchedules)), 0, true, 0, kSrc,
                            __LINE__) != errNone) {
        MEM_Free(&buffer, 0, kSrc, __LINE__);
        return errEncNoBuffer;
    }
    // The schedules are the key in another form: kept out of swap.
    if (c.schedules != nullptr) SYS_LockMemory(c.schedules, sizeof(RecordSchedules));
    const Err err = convert_database(c, volume, dir, fileName);
    if (c.schedules != nullptr) {
        for (auto& row : c.schedules->blowfish)
            for (BlowfishSchedule& s : row)
                ENC_BlowfishWipe(&s);
        for (auto& row : c.schedules->aes)
            for (AesSchedule& s : row)
                ENC_AesWipe(&s);
        SYS_UnlockMemory(c.schedules, sizeof(RecordSchedules));
        MEM_Free(&c.schedules, 0, kSrc, __LINE__);
    }
    explicit_bzero(buffer, 2 * kEncPieceSize);
    MEM_Free(&buffer, 0, kSrc, __LINE__);
    return err;
}
