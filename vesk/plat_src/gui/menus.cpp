// Menu bars: reading MBAR resources, finding items by shortcut letter,
// turning item ids into command names, and GUI_MenuRun's entry. The
// interactive menu itself (drawing and tracking) is in menus_run.cpp.
#include "vesk/plat_src/gui/menus.h"

#include "vesk/common/debug.h"
#include "vesk/plat_src/file/resource.h"

namespace {

constexpr FourCC kTypeMenuBar = FCC("MBAR");
constexpr FourCC kTypeMenuItem = FCC("MITM");
constexpr uint32_t kOffsetMenuCount = 26;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

Rect rect_at(const uint8_t* p) {
    return Rect{static_cast<int16_t>(be16(p)), static_cast<int16_t>(be16(p + 2)),
                static_cast<int16_t>(be16(p + 4)), static_cast<int16_t>(be16(p + 6))};
}

// A text inside the bytes that ends with its NUL before the end; null when
// the offset or the terminator lies outside.
const char* text_at(const uint8_t* bytes, uint32_t size, uint32_t offset) {
    if (offset >= size) return nullptr;
    for (uint32_t i = offset; i < size; ++i)
        if (bytes[i] == 0) return reinterpret_cast<const char*>(bytes + offset);
    return nullptr;
}

bool read_menu(const uint8_t* bytes, uint32_t size, uint32_t at, MenuView* menu) {
    const uint8_t* rec = bytes + at;
    menu->pulldown = rect_at(rec + 4);
    menu->title = rect_at(rec + 16);
    menu->text = text_at(bytes, size, be32(rec + 24));
    if (!menu->text) return false;
    const uint16_t count = be16(rec + 28);
    // Only the low 16 bits of the item offset are meaningful.
    const uint32_t first = be32(rec + 30) & 0xFFFF;
    if (uint64_t{first} + uint64_t{count} * kMenuItemRecordSize > size) return false;
    menu->items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* item = bytes + first + i * kMenuItemRecordSize;
        const char* text = text_at(bytes, size, be32(item + 4));
        if (!text) return false;
        const bool separator = text[0] == '-' && text[1] == 0;
        menu->items.push_back(MenuItemView{be16(item), item[2], text, separator});
    }
    return true;
}

uint8_t fold(uint32_t c) {
    return gui_fold_case(static_cast<uint8_t>(c & 0xFF));
}

// Holds a form's MBAR and its view for the length of one GUI_MenuRun.
class MenuBarResource {
  public:
    explicit MenuBarResource(const Form* form) {
        if (!form->menu) return;
        const void* body = RES_Get(&handle_, kTypeMenuBar, form->menu);
        if (!body) return;
        if (!GUI_MenuBarRead(static_cast<const uint8_t*>(body), RES_Size(handle_), &menus_))
            DBG_Print(FCC("REPO"), 0, 0, 0, "Menu bar %ld is damaged\n",
                      static_cast<long>(RES_MapId(kTypeMenuBar, form->menu)));
    }
    ~MenuBarResource() { RES_Release(&handle_); }
    MenuBarResource(const MenuBarResource&) = delete;
    MenuBarResource& operator=(const MenuBarResource&) = delete;
    const std::vector<MenuView>& menus() const { return menus_; }

  private:
    ResEntry* handle_ = nullptr;
    std::vector<MenuView> menus_;
};

} // namespace

bool GUI_MenuBarRead(const uint8_t* bytes, uint32_t size, std::vector<MenuView>* menus) {
    menus->clear();
    if (!bytes || size < kMenuBarHeaderSize) return false;
    const uint16_t count = be16(bytes + kOffsetMenuCount);
    if (count >= 0x8000) return false;
    if (uint64_t{kMenuBarHeaderSize} + uint64_t{count} * kMenuRecordSize > size) return false;
    menus->resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        if (!read_menu(bytes, size, kMenuBarHeaderSize + i * kMenuRecordSize, &(*menus)[i])) {
            menus->clear();
            return false;
        }
    }
    return true;
}

int32_t GUI_MenuFindShortcut(const std::vector<MenuView>& menus, uint32_t letter) {
    const uint8_t wanted = fold(letter);
    if (wanted == 0) return 0;
    for (const MenuView& menu : menus)
        for (const MenuItemView& item : menu.items)
            if (item.shortcut && !item.separator && fold(item.shortcut) == wanted) return item.id;
    return 0;
}

FourCC GUI_MenuCommandName(int32_t itemId) {
    if (itemId <= 0 || itemId > 0xFFFF) return 0;
    const uint32_t name = RES_MapName(kTypeMenuItem, static_cast<uint32_t>(itemId));
    // Without an entry the name table gives the id back.
    return name == static_cast<uint32_t>(itemId) ? 0 : name;
}

int32_t GUI_MenuRun(Form* form, int16_t letter, uint32_t flags) {
    if (!form) return 0;
    const MenuBarResource bar(form);
    if (bar.menus().empty()) return 0;
    if (flags & menuByShortcut) return GUI_MenuFindShortcut(bar.menus(), static_cast<uint16_t>(letter));
    return GUI_MenuTrack(form, bar.menus());
}
