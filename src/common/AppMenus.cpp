// Enabling and checking menu items, and the two cleaners that turn ini
// texts into menu titles.
#include "common/AppMenus.h"

#include <string>

#include "toolbox/menus.h"
#include "toolbox/textencoding.h"

namespace {

// Copies the bytes of text that keep() accepts, up to stop() or the end;
// a character whose last bytes do not fit is left out whole.
template <typename Keep, typename Stop>
int filtered_copy(char* out, const char* text, std::size_t outSize, Keep keep, Stop stop) {
  std::string kept;
  for (const char* p = text ? text : ""; *p && !stop(*p); ++p)
    if (keep(*p)) kept += *p;
  return static_cast<int>(tb::CopyCutText(out, outSize, kept));
}

}  // namespace

int DeleteAnd(char* out, const char* text, std::size_t outSize) {
  return filtered_copy(
      out, text, outSize, [](char c) { return c != '&' && c != '"'; },
      [](char c) { return c == '('; });
}

int DeleteSlh(char* out, const char* text, std::size_t outSize) {
  return filtered_copy(
      out, text, outSize, [](char c) { return c != '/'; }, [](char) { return false; });
}

void Menu_Select_Enable(SInt16 menuID, short item, short enable) {
  MenuRef menu = GetMenuHandle(menuID);
  if (!menu || item < 0) return;
  if (enable)
    EnableMenuItem(menu, static_cast<MenuItemIndex>(item));
  else
    DisableMenuItem(menu, static_cast<MenuItemIndex>(item));
}

void Check_Window_Menu(short window) {
  MenuRef menu = GetMenuHandle(kOptionMenuID);
  if (!menu) return;
  const int count = CountMenuItems(menu);
  for (int item = 1; item <= count; ++item)
    CheckMenuItem(menu, static_cast<short>(item), item == window + 1);
}
