// Fuzzes the key-map text: each input is split into a map text and a file
// text, then every translation and the file/resource merge run over them
// with key codes taken from the input.
#include "vesk/plat_src/controls/keymap_text.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint32_t key = 0;
    uint32_t tag = 0;
    std::memcpy(&key, data, 4);
    std::memcpy(&tag, data + 4, 4);
    std::string rest(reinterpret_cast<const char*>(data + 8), size - 8);
    const size_t cut = rest.size() / 2;
    std::string map = rest.substr(0, cut);      // NUL-terminated by std::string
    std::string fileText = rest.substr(cut);

    uint32_t result = 0;
    KEY_TranslateRaw(map.c_str(), key & 0xFF, key >> 8, tag, &result);
    KEY_MapCode(map.c_str(), key, tag);
    KEY_MapChar(map.c_str(), key & 0xFF, tag);
    for (int16_t source = 0; source < 3; ++source)
        KEY_TranslateEvent(map.c_str(), Event{key, key & 0xFF, 0, source}, tag);
    KEY_FileCoversResource(fileText.c_str(), map.c_str());
    KEY_MergeFileResults(map.data(), fileText.c_str());
    return 0;
}
