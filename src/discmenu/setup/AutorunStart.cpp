// The disc start menu's start-up: "UserLangu.ini", the backgrounds and
// composed buttons, the language choice and the first screen, the main menu
// read from the current language's menu file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "506Q_Lib/AppLocation.h"
#include "common/AppFonts.h"
#include "common/AppGlobals.h"
#include "common/GWorldImage.h"
#include "common/IniFile.h"
#include "common/StrConv.h"
#include "discmenu/setup/Autorun.h"
#include "toolbox/bundle.h"
#include "toolbox/resources.h"
#include "toolbox/script.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"
#include "toolbox/windows.h"

// The name of the menu file in each language's folder.
char IniFileName[kAppFileNameSize];
// Passed to Make_Program_Spec, so it is resolved against the folder of the application that
// GetAppLocation finds. Every [SYSTEM], [LANG_MENU], [LANG_AUTO] and per-language key of the
// start-up is read from this file.
const char LanguFileName[] = "::Resources:UserLangu.ini";

// Get_Autorun_Start_Infomation zeroes this and then fills languFile, type and the autoLang and
// langScreen flags. menuFile, menuFileSet, langName and langNumber stay zero until the language
// choice sets them.
AUTORUN_INFO gAutorunInfo;
SInt16 gActivePNum = kScreenMain;
short contentItem = -1;
short gItem = -1;
short langItem = -1;
UInt8 setDialogUpdate = 0;
UInt8 gCheckCursor = 0;
MENU_DATA iContents[kMainMenuSlots];
MENU_DATA iManual[kSubMenuSlots];
MENU_DATA iCommon[kCommonSlots];
LANG_DATA gLangTbl[kLangSlots];
short gLangCount = 0;
COMMON_DATA gCommonTbl[kFixedCount];
GINFO gLangGInfo, gSelectGInfo, gWindowGInfo;
MENU_COLOR_SET gMenuColor;
DialogRef autoWndPtr = nullptr;
Boolean gQuitFlag = false;
// Kept until Get_Contents_Keywoad replaces it with Get_System_Version's result, which EXVER=
// values are compared with.
UInt16 gSystemVersion = 0x1060;
// For each main-menu slot, the [MAIN_MENU] picture paths for the normal button, the selected
// button and the icon, in that order. Get_Contents_Keywoad falls back to these when a
// [MAIN_MENU_n] section lacks its own key.
char gDefaultButton[kMainMenuSlots][3][256];

namespace {

// Disposes the world and nulls the pointer, so a second call, or a call on a world that was never
// loaded, does nothing more.
void disposeWorld(GWorldPtr* world) {
  if (*world) DisposeGWorld(*world);
  *world = nullptr;
}

// A null world gives an empty rect, so a caller that offsets it gets a zero-size rect at the
// offset point.
Rect worldBounds(GWorldPtr world) {
  Rect r{0, 0, 0, 0};
  if (world) GetPortBounds(world, &r);
  return r;
}

// The old world is dropped and the bounds are zeroed before the key is read. A missing key or an
// unreadable picture therefore leaves info empty rather than stale.
void loadBackground(const char* key, GINFO* info) {
  char path[256];
  disposeWorld(&info->world);
  info->bounds = Rect{0, 0, 0, 0};
  if (!Read_Ini(&gAutorunInfo.languFile, "[SYSTEM]", key, path, sizeof path)) return;
  info->world = Load_Picture(path);
  info->bounds = worldBounds(info->world);
}

// A picture laid over the language screen's background at rect, its pixel
// (0,0) colour left out; the picture alone when there is no background.
GWorldPtr composeOverBase(GWorldPtr picture, const Rect* rect) {
  if (!picture) return nullptr;
  Rect pictureBounds = worldBounds(picture);
  RGBColor clear;
  // The top-left pixel's colour becomes the transparent colour, so every pixel of that colour lets
  // the background show through.
  GetGWorldPixel(picture, 0, 0, &clear);
  GWorldPtr out = nullptr;
  // With a background, the call gets gLangGInfo at rect in srcCopy mode and the picture in
  // transparent mode with that colour. Without one, the picture is given for both sources. Any
  // error returns null, and the caller owns the result.
  if (gLangGInfo.world) {
    if (NewUnionGWorkd(&out, gLangGInfo.world, rect, srcCopy, nullptr, picture, &pictureBounds, transparent, &clear) !=
        noErr)
      out = nullptr;
  } else {
    if (NewUnionGWorkd(&out, picture, &pictureBounds, srcCopy, nullptr, picture, &pictureBounds, srcCopy, nullptr) !=
        noErr)
      out = nullptr;
  }
  return out;
}

// "path;name" of [LANG_AUTO] as the current menu file and language name.
bool takeLanguageEntry(const char* value, SInt16 number) {
  // Worked example: "::Lang:EN:MENU.INI;English" gives the path "::Lang:EN:MENU.INI" and the name
  // "English". Without a ';' the whole value is the path and the name is empty.
  const char* semi = std::strchr(value, ';');
  char path[256];
  const std::size_t pathLen = semi ? std::size_t(semi - value) : std::strlen(value);
  // An empty path, or one of 256 bytes or more, is refused and leaves the current menu file
  // untouched.
  if (pathLen == 0 || pathLen >= sizeof path) return false;
  std::memcpy(path, value, pathLen);
  path[pathLen] = '\0';
  FSSpec spec;
  const OSErr err = Make_Program_Spec(path, &spec);
  // fnfErr is accepted because FSMakeFSSpec still fills the spec for a missing file, so such a
  // file is still recorded as the choice.
  if (err != noErr && err != fnfErr) return false;
  gAutorunInfo.menuFile = spec;
  gAutorunInfo.menuFileSet = 1;
  Copy_Cut(gAutorunInfo.langName, sizeof gAutorunInfo.langName, semi ? semi + 1 : "");
  gAutorunInfo.langNumber = number;
  return true;
}

// Codes 0 to 14 and the ten listed codes are accepted. Any other code is rejected even when it has
// its own LANG_ entry, and Get_System_Language then returns -1.
bool acceptedLanguage(long code) {
  if (code >= 0 && code <= 14) return true;
  switch (code) {
    case 17:
    case 19:
    case 21:
    case 22:
    case 23:
    case 25:
    case 31:
    case 32:
    case 33:
    case 81: return true;
    default: return false;
  }
}

// The bundle's "LANGUAGE_PATH" format with the menu file's name put in. The
// format comes from a data file, so only one "%s" and no other conversion
// is taken.
bool localisedMenuPath(char* out, std::size_t size) {
  char format[256];
  if (!Get_Localize_Strings(format, sizeof format)) return false;
  const char* at = std::strstr(format, "%s");
  if (!at || std::strchr(at + 2, '%') ||
      std::string_view(format, std::size_t(at - format)).find('%') != std::string_view::npos)
    return false;
  const int n = std::snprintf(out, size, "%.*s%s%s", int(at - format), format, IniFileName, at + 2);
  // Output that snprintf truncated is refused, so a cut path is never used.
  return n > 0 && std::size_t(n) < size;
}

}  // namespace

// A null text is copied as an empty string.
void Copy_Cut(char* out, std::size_t size, const char* text) { tb::CopyCutText(out, size, text ? text : ""); }

bool Read_Ini(const FSSpec* file, const char* section, const char* key, char* out, int size) {
  // out is emptied first, so every early return leaves an empty string behind.
  if (size > 0) out[0] = '\0';
  // A spec with an empty name, such as a menuFile never chosen after the memset, counts as no
  // file.
  if (!file || file->name[0] == 0) return false;
  // Only a result of exactly 1 counts as a key found.
  return Get_File_To_CstringEx(section, key, out, size, file) == 1;
}

OSErr Make_Program_Spec(const char* path, FSSpec* spec) {
  FSSpec app;
  OSErr err = GetAppLocation(&app);
  if (err != noErr) return err;
  Str255 name;
  // A path of more than 255 bytes cannot fit a Str255, so it is refused with bdNamErr.
  if (std::strlen(path) > 255) return bdNamErr;
  pstr::set(name, sizeof name, path);
  return FSMakeFSSpec(app.vRefNum, app.parID, name, spec);
}

// Worked example: "120,-8" gives h=120 and v=-8. The comma must follow the first number directly,
// and text after the second number is ignored. On failure pt is left alone, so the default the
// caller set beforehand stays.
bool Read_Point(const char* text, Point* pt) {
  char* end = nullptr;
  const long x = std::strtol(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  const long y = std::strtol(second, &end, 10);
  if (end == second || x < -32768 || x > 32767 || y < -32768 || y > 32767) return false;
  pt->h = short(x);
  pt->v = short(y);
  return true;
}

GWorldPtr Load_Picture(const char* path) {
  const std::size_t len = std::strlen(path);
  if (len == 0) return nullptr;
  // A path ending in "NONE.BMP", in any case, means no picture: it returns null with no trace.
  // Missing or unreadable pictures are traced. The caller owns the returned world.
  if (len >= 8 && strncasecmp(path + len - 8, "NONE.BMP", 8) == 0) return nullptr;
  FSSpec spec;
  if (Make_Program_Spec(path, &spec) != noErr) {
    tb::TraceRefusal("setup", "picture %s not found", path);
    return nullptr;
  }
  GWorldPtr world = nullptr;
  if (NewGWorldFromBMP(&world, &spec) != noErr) {
    tb::TraceRefusal("setup", "picture %s is not a picture this program reads", path);
    return nullptr;
  }
  return world;
}

void Clear_Menu_Table(MENU_DATA* table, short count) {
  for (short i = 0; i < count; ++i) {
    disposeWorld(&table[i].normal);
    disposeWorld(&table[i].select);
    disposeWorld(&table[i].icon);
    // The memset runs after the disposal, so enable, label, obj and the rects all read as zero,
    // and the nulled worlds are not disposed again.
    std::memset(&table[i], 0, sizeof table[i]);
  }
}

// Sets only the menu file's name. Get_Autorun_Start_Infomation calls this when IniFileName is
// still empty.
void Initialize_Variables() { std::snprintf(IniFileName, sizeof IniFileName, "%s", "MENU.INI"); }

short Get_Autorun_Start_Infomation() {
  if (!IniFileName[0]) Initialize_Variables();
  std::memset(&gAutorunInfo, 0, sizeof gAutorunInfo);
  // Returns 0 when UserLangu.ini does not exist (fnfErr counts as a failure). A missing TYPE=
  // still returns 1, with both flags left at 0.
  if (Make_Program_Spec(LanguFileName, &gAutorunInfo.languFile) != noErr) return 0;
  char type[64];
  Read_Ini(&gAutorunInfo.languFile, "[SYSTEM]", "TYPE=", type, sizeof type);
  Copy_Cut(gAutorunInfo.type, sizeof gAutorunInfo.type, type);
  // Only the first character is compared: 'A' sets both automatic choice and the language screen,
  // and 'L' sets the language screen alone.
  if (gAutorunInfo.type[0] == 'A') {
    gAutorunInfo.autoLang = 1;
    gAutorunInfo.langScreen = 1;
  } else if (gAutorunInfo.type[0] == 'L') {
    gAutorunInfo.langScreen = 1;
  }
  return 1;
}

// The button rect is the normal picture's size moved to POS. The selected image falls back to the
// normal one. Both source pictures are freed after they are composed, so the button keeps only the
// composed worlds. With no normal picture, the rect is empty and both worlds are null.
void Get_Autorun_Data(COMMON_DATA* button, const char* bmpKey, const char* bmp2Key, const char* posKey) {
  char path[256], pos[64];
  Point at{0, 0};
  if (Read_Ini(&gAutorunInfo.languFile, "[SYSTEM]", posKey, pos, sizeof pos)) Read_Point(pos, &at);
  GWorldPtr normal = nullptr, select = nullptr;
  if (Read_Ini(&gAutorunInfo.languFile, "[SYSTEM]", bmpKey, path, sizeof path)) normal = Load_Picture(path);
  if (Read_Ini(&gAutorunInfo.languFile, "[SYSTEM]", bmp2Key, path, sizeof path)) select = Load_Picture(path);
  button->rect = worldBounds(normal);
  OffsetRect(&button->rect, at.h, at.v);
  button->normal = composeOverBase(normal, &button->rect);
  button->select = composeOverBase(select ? select : normal, &button->rect);
  disposeWorld(&normal);
  disposeWorld(&select);
}

// The section is named after the language: the name "English" reads [English]. menuFile is changed
// only when INI= is present.
void Get_Lang_Data(LANG_DATA* lang, const char* name, short index) {
  char section[32], path[256], pos[64];
  lang->number = index;
  Copy_Cut(lang->name, sizeof lang->name, name);
  std::snprintf(section, sizeof section, "[%s]", lang->name);
  if (Read_Ini(&gAutorunInfo.languFile, section, "INI=", path, sizeof path)) Make_Program_Spec(path, &lang->menuFile);
  Point at{0, 0};
  if (Read_Ini(&gAutorunInfo.languFile, section, "POS=", pos, sizeof pos)) Read_Point(pos, &at);
  GWorldPtr normal = nullptr, select = nullptr;
  if (Read_Ini(&gAutorunInfo.languFile, section, "BMP=", path, sizeof path)) normal = Load_Picture(path);
  if (Read_Ini(&gAutorunInfo.languFile, section, "BMP2=", path, sizeof path)) select = Load_Picture(path);
  lang->rect = worldBounds(normal);
  OffsetRect(&lang->rect, at.h, at.v);
  lang->normal = composeOverBase(normal, &lang->rect);
  lang->select = composeOverBase(select ? select : normal, &lang->rect);
  disposeWorld(&normal);
  disposeWorld(&select);
}

short Initialize_GWorld() {
  // BASEBMP must load first, because composeOverBase reads gLangGInfo.world for every button and
  // language picture composed after it.
  loadBackground("BASEBMP=", &gLangGInfo);
  loadBackground("CONTBMP=", &gSelectGInfo);
  loadBackground("CONTBMP2=", &gWindowGInfo);
  Get_Autorun_Data(&gCommonTbl[kFixedExit], "EXITBMP=", "EXITBMP2=", "EXITPOS=");
  Get_Autorun_Data(&gCommonTbl[kFixedBack], "BACKBMP=", "BACKBMP2=", "BACKPOS=");
  Get_Autorun_Data(&gCommonTbl[kFixedBackToLang], "BACKTOLANGBMP=", "BACKTOLANGBMP2=", "BACKTOLANGPOS=");
  gLangCount = 0;
  if (gAutorunInfo.langScreen) {
    char list[1024];
    if (Read_Ini(&gAutorunInfo.languFile, "[LANG_MENU]", "MENU=", list, sizeof list)) {
      const char* p = list;
      // Worked example: "English,French" fills entries 0 and 1 with those numbers. Empty names and
      // names of 64 bytes or more are skipped without using a slot. Reading stops at kLangSlots
      // entries.
      while (*p && gLangCount < kLangSlots) {
        const char* comma = std::strchr(p, ',');
        const std::size_t len = comma ? std::size_t(comma - p) : std::strlen(p);
        char name[64];
        if (len > 0 && len < sizeof name) {
          std::memcpy(name, p, len);
          name[len] = '\0';
          Get_Lang_Data(&gLangTbl[gLangCount], name, gLangCount);
          ++gLangCount;
        }
        if (!comma) break;
        p = comma + 1;
      }
    }
  }
  for (short i = 0; i < kMainMenuSlots; ++i) {
    char keys[3][16];
    std::snprintf(keys[0], sizeof keys[0], "BUTTON%d=", i);
    std::snprintf(keys[1], sizeof keys[1], "BUTTON%dS=", i);
    std::snprintf(keys[2], sizeof keys[2], "ICON%d=", i);
    bool all = true;
    char values[3][256];
    // With &&, the first missing key stops the reads for that index. The first index lacking any
    // of its three keys ends the loop, so later slots keep their earlier contents.
    for (int k = 0; k < 3; ++k)
      all = all && Read_Ini(&gAutorunInfo.languFile, "[MAIN_MENU]", keys[k], values[k], sizeof values[k]);
    if (!all) break;
    for (int k = 0; k < 3; ++k) std::memcpy(gDefaultButton[i][k], values[k], sizeof values[k]);
  }
  // Returns 1 only when both content backgrounds loaded. The language background, the buttons and
  // the language entries are optional.
  return gSelectGInfo.world && gWindowGInfo.world ? 1 : 0;
}

// The thresholds map the whole part of the CoreFoundation version to a value. Worked example:
// 744.0 is not above 744 but is above 635, so it gives 0x1080. Anything at 550 or below gives
// 0x1060.
UInt16 Get_System_Version() {
  const double version = kCFCoreFoundationVersionNumber;
  const long whole = long(version);
  if (whole > 855) return 0x10A0;
  if (whole > 744) return 0x1090;
  if (whole > 635) return 0x1080;
  if (whole > 550) return 0x1070;
  return 0x1060;
}

short Get_Default_Language() {
  char value[512];
  if (!Read_Ini(&gAutorunInfo.languFile, "[LANG_AUTO]", "DEFAULT=", value, sizeof value)) return 0;
  // The default entry always gets language number 0.
  return takeLanguageEntry(value, 0) ? 1 : 0;
}

short Get_System_Language() {
  const long code = GetScriptVariable(smSystemScript, smScriptLang);
  char key[32], value[512];
  // Worked example: script language code 3 gives the key "LANG_03=". When the entry is taken, the
  // result is 1 for an accepted code and -1 otherwise; the menu file is already set in both cases.
  std::snprintf(key, sizeof key, "LANG_%02ld=", code);
  if (Read_Ini(&gAutorunInfo.languFile, "[LANG_AUTO]", key, value, sizeof value) &&
      takeLanguageEntry(value, SInt16(code)))
    return acceptedLanguage(code) ? 1 : -1;
  return Get_Default_Language();
}

SInt16 Choose_First_Screen() {
  if (gAutorunInfo.autoLang) {
    const short found = Get_System_Language();
    if (found == 1) return kScreenMain;
    // -1 still shows the language screen, even though a menu file was taken.
    if (found == -1) return kScreenLanguage;
    // Neither the system's language nor a default is listed: the user picks
    // one when there is anything to pick.
    return gLangCount > 0 ? kScreenLanguage : kScreenMain;
  }
  if (gAutorunInfo.langScreen) return kScreenLanguage;
  char path[512];
  FSSpec spec;
  // If either step fails, menuFileSet stays 0 and Get_Contents_Keywoad leaves the main menu empty.
  if (localisedMenuPath(path, sizeof path) && Make_Program_Spec(path, &spec) == noErr) {
    gAutorunInfo.menuFile = spec;
    gAutorunInfo.menuFileSet = 1;
  }
  return kScreenMain;
}

void Get_Contents_Keywoad() {
  // The table is cleared and the version is set even when no menu file has been chosen.
  Clear_Menu_Table(iContents, kMainMenuSlots);
  gSystemVersion = Get_System_Version();
  const FSSpec* file = &gAutorunInfo.menuFile;
  if (!gAutorunInfo.menuFileSet) return;
  MENU_FONT font;
  Get_Menu_Font(file, "SUP_ADD=", &font);
  for (short i = 0; i < kMainMenuRead; ++i) {
    char section[32], value[512];
    std::snprintf(section, sizeof section, "[MAIN_MENU_%d]", i);
    // Only an ENABLE= of exactly "TRUE" fills slot i. The slot index is the section number, so
    // disabled sections leave cleared gaps.
    if (!Read_Ini(file, section, "ENABLE=", value, sizeof value) || std::strcmp(value, "TRUE") != 0) continue;
    MENU_DATA& e = iContents[i];
    e.enable = 1;
    const char* keys[3] = {"BUTTON_N=", "BUTTON_S=", "ICON="};
    GWorldPtr* slots[3] = {&e.normal, &e.select, &e.icon};
    for (int k = 0; k < 3; ++k) {
      disposeWorld(slots[k]);
      if (Read_Ini(file, section, keys[k], value, sizeof value))
        *slots[k] = Load_Picture(value);
      else
        *slots[k] = Load_Picture(gDefaultButton[i][k]);
    }
    if (Read_Ini(file, section, "POS=", value, sizeof value)) Read_Point(value, &e.pos);
    Point labelPos = e.pos;
    if (Read_Ini(file, section, "STRPOS=", value, sizeof value)) Read_Point(value, &labelPos);
    if (Read_Ini(file, section, "STR1=", value, sizeof value)) {
      const int len = int(std::strlen(value));
      SetKaigyou(value, len);
      // The line is cut by CharCutLength to at most 255 bytes so that it fits the Pascal label.
      const std::size_t n = tb::CharCutLength(std::string_view(value), 255);
      value[n] = '\0';
      pstr::set(e.label, sizeof e.label, value);
    }
    // Worked example: with no STRPOS= and POS=40,100, the label is measured at v=125.
    labelPos.v = short(labelPos.v + 25);
    e.strRect = Label_Rect(e.label, labelPos, &font);
    char exver[64], exobj[256];
    const bool hasVer = Read_Ini(file, section, "EXVER=", exver, sizeof exver) && exver[0];
    const bool hasObj = Read_Ini(file, section, "EXOBJ=", exobj, sizeof exobj) && exobj[0];
    // EXVER= is read as hex. Worked example: EXVER=1080 with gSystemVersion 0x1090 picks EXOBJ;
    // with 0x1070 it falls back to OBJ=.
    if (hasVer && hasObj && gSystemVersion >= std::strtoul(exver, nullptr, 16))
      Copy_Cut(e.obj, sizeof e.obj, exobj);
    else if (Read_Ini(file, section, "OBJ=", value, sizeof value))
      Copy_Cut(e.obj, sizeof e.obj, value);
    if (Read_Ini(file, section, "LANG=", value, sizeof value)) Copy_Cut(e.lang, sizeof e.lang, value);
    e.cont = Read_Ini(file, section, "CONT=", value, sizeof value) && std::strcmp(value, "TRUE") == 0;
    e.strong = Read_Ini(file, section, "STRONG=", value, sizeof value) && std::strcmp(value, "TRUE") == 0;
    // The hit rect is the normal picture's size at POS, and it is empty when there is no normal
    // picture.
    e.btnRect = worldBounds(e.normal);
    OffsetRect(&e.btnRect, e.pos.h, e.pos.v);
  }
}

short Open_Main_Window() {
  // The first screen is chosen before the window exists, so the menu file is settled before the
  // main contents are read.
  const SInt16 first = Choose_First_Screen();
  char title[256];
  Str255 ptitle;
  if (Read_Ini(&gAutorunInfo.languFile, "[SYSTEM]", "WINDOW_TITLE=", title, sizeof title) && title[0]) {
    Copy_Cut(title, 256, title);
    pstr::set(ptitle, sizeof ptitle, title);
  } else {
    // Without a non-empty WINDOW_TITLE=, the title comes from string list 128, item 1.
    GetIndString(ptitle, 128, 1);
  }
  // A behind value of -1 opens the dialog in front of all windows. The function returns 0 if the
  // dialog cannot be made.
  autoWndPtr = GetNewDialog(130, nullptr, reinterpret_cast<WindowRef>(-1));
  if (!autoWndPtr) return 0;
  WindowRef window = GetDialogWindow(autoWndPtr);
  SetWTitle(window, ptitle);
  Change_Autorun_Screen(first, "first screen");
  // The main contents are read here only for the main screen; the language screen reads none.
  if (first == kScreenMain) Get_Contents_Keywoad();
  ShowWindow(window);
  return 1;
}

// Every world goes through disposeWorld, so a second call disposes nothing further.
void Dispose_All_GWorld() {
  Clear_Menu_Table(iContents, kMainMenuSlots);
  Clear_Menu_Table(iManual, kSubMenuSlots);
  Clear_Menu_Table(iCommon, kCommonSlots);
  for (auto& l : gLangTbl) {
    disposeWorld(&l.normal);
    disposeWorld(&l.select);
  }
  for (auto& c : gCommonTbl) {
    disposeWorld(&c.normal);
    disposeWorld(&c.select);
  }
  disposeWorld(&gLangGInfo.world);
  disposeWorld(&gSelectGInfo.world);
  disposeWorld(&gWindowGInfo.world);
}
