// Menus built from menu definitions on a real session window, read back
// through the windows library's menu calls and chosen through its test API;
// the clipboard's text and the menu items that follow it.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "frame_fixture.h"
#include "w32user/testapi.h"

namespace {

using md10_test::dispatched;
using md10_test::FrameSession;

// One record of a definition.
std::vector<BYTE> record(BYTE flags, BYTE group, BYTE item, BYTE kind, const char* key, const std::string& text) {
  // Layout: byte 0 the length of the whole record, 1 the flags, 2 the group, 3 the item, 4 the
  // kind, 8 to 11 the key, 12 the text length, then the text. Bytes 5 to 7 stay zero. "Open" gives
  // r[0] = 17 and r[12] = 4. The key must hold at least four characters, since four are copied
  // whatever its length.
  std::vector<BYTE> r(13 + text.size());
  r[0] = static_cast<BYTE>(r.size());
  r[1] = flags;
  r[2] = group;
  r[3] = item;
  r[4] = kind;
  std::memcpy(r.data() + 8, key, 4);
  r[12] = static_cast<BYTE>(text.size());
  std::memcpy(r.data() + 13, text.data(), text.size());
  return r;
}
// Without the flag 0x80 the record counts as a group in Definition::add; a title has item number 0
// and a key of four blanks.
std::vector<BYTE> title(BYTE group, const std::string& text) { return record(0x00, group, 0, 0, "    ", text); }
// The default flag 0x80 is what makes the record an item; kind 0 is an ordinary command, while the
// paste items below pass kind 250.
std::vector<BYTE> item(BYTE group, BYTE number, const char* key, const std::string& text, BYTE flags = 0x80,
                       BYTE kind = 0) {
  return record(flags, group, number, kind, key, text);
}

// Collects the records of a definition together with the item and group counts that MdwBuildMenu
// takes beside the bytes, so the two agree unless a test changes one by hand.
struct Definition {
  std::vector<BYTE> bytes;
  WORD items = 0, groups = 0;
  Definition& add(const std::vector<BYTE>& r) {
    // Bit 0x80 of the record's flags chooses which count goes up; the record must therefore be at
    // least two bytes long.
    bytes.insert(bytes.end(), r.begin(), r.end());
    (r[1] & 0x80 ? items : groups)++;
    return *this;
  }
  // 0xFF stands where the next record's length byte would be, and it raises neither count.
  Definition& end() {
    bytes.push_back(0xFF);
    return *this;
  }
};

// Reads by position, so separators count as places too. The buffer starts zeroed, and an item that
// isn't there reads as an empty string.
std::string menuString(HMENU menu, UINT position) {
  char text[128] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

class Menus : public testing::Test {
 protected:
  // Record texts start out under code kind 0; the EUC and VUD tests set 1 and 5 after this and
  // before they build.
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    dispatched().clear();
    session_->recordCodeKind = 0;
  }
  // A bar that a test has already destroyed through its record is null here and is passed over.
  // DestroyMenu takes the popups of a bar with it, so the bars are enough. The menu state freed
  // here is the session's; one attached to an I/O window has to be freed by its test.
  void TearDown() override {
    for (MdMenuRecord& m : built_)
      if (m.bar) DestroyMenu(m.bar);
    if (session_->menuState) MdwHeapFree(session_->menuState);
    dispatched().clear();
  }
  // Adds a record to built_, so TearDown destroys its bar. The result is checked with EXPECT,
  // which lets a test go on to look at what was built.
  MdMenuRecord& build(const Definition& d) {
    built_.emplace_back();
    MdMenuRecord& m = built_.back();
    EXPECT_EQ(MdwBuildMenu(session_.get(), d.bytes.data(), static_cast<DWORD>(d.bytes.size()), &m, d.items, d.groups),
              0);
    return m;
  }
  FrameSession session_;
  // A deque, because adding at its end leaves references to earlier records valid: tests hold the
  // result of one build() while they call the next.
  std::deque<MdMenuRecord> built_;
};

TEST_F(Menus, SkippedItemsAndGroupsGetSeparatorsAndBlankPopups) {
  Definition items;
  // Item 2 is left out, so a separator takes its place: Open at 0, the separator at 1, Save at 2.
  // An identifier is the group times 100 plus the item, here 1 * 100 + 3 = 103.
  items.add(title(1, "File")).add(item(1, 1, "K001", "Open")).add(item(1, 3, "K003", "Save")).end();
  MdMenuRecord& a = build(items);
  HMENU file = GetSubMenu(a.bar, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(menuString(file, 2), "Save");
  EXPECT_EQ(GetMenuItemID(file, 2), 103u);

  Definition late;
  // Groups 1 and 2 have no title, yet the bar gets a greyed place of eight blanks for each, which
  // keeps group 3 at position 2. The record's handles are indexed by group number, the bar's
  // positions from 0, hence handles[3] against position 2.
  late.add(title(3, "Edit")).add(item(3, 1, "K301", "Cut")).end();
  MdMenuRecord& b = build(late);
  ASSERT_EQ(GetMenuItemCount(b.bar), 3);
  for (UINT i : {0u, 1u}) {
    EXPECT_EQ(menuString(b.bar, i), "        ");
    EXPECT_TRUE(GetMenuState(b.bar, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
  }
  EXPECT_EQ(menuString(b.bar, 2), "Edit");
  EXPECT_EQ(b.handles[3], GetSubMenu(b.bar, 2));
}

TEST_F(Menus, AChosenCommandMapsBackToItsKeyCode) {
  // The frame window must exist before the menu is attached, as the bar is read back from that
  // window.
  ASSERT_EQ(session_.create(), 0);
  Definition d;
  // Group 4 alone gives the identifiers 401 to 403 and leaves three groups before it unused, which
  // the menu state has to show further down.
  d.add(title(4, "Tools")).add(item(4, 1, "T401", "One")).add(item(4, 2, "T402", "Two"));
  d.add(item(4, 3, "    ", "Paste", 0x80, 250)).end();
  MdMenuRecord& m = build(d);
  ASSERT_EQ(MdwAttachMenu(session_.get(), nullptr, &m, 0, 1), 0);
  EXPECT_EQ(GetMenu(session_->frameWindow), m.bar);
  ASSERT_TRUE(ZunTestChooseMenuItem(session_->frameWindow, 402));
  // The choice comes back as a dispatched call with the menu's code, and its event word is the
  // identifier. Zero stays if no such call was made, and then the comparison with 402 fails.
  WORD command = 0;
  for (const auto& call : dispatched())
    if (call.code == MD_CODE_MENU) command = call.copy.body.event.eventWord;
  EXPECT_EQ(command, 402);
  MdMenuKey key{};
  // The answer is the kind of the item found, 0 for an ordinary one and 250 for the paste item, or
  // -1 when no item has the identifier.
  EXPECT_EQ(MdwFindMenuKey(&m, command, &key), 0);
  EXPECT_EQ(std::string(key.key, 4), "T402");
  EXPECT_EQ(key.flags, 0x80);
  // A special key kind: four blanks and the kind; greyed, and recorded.
  EXPECT_EQ(MdwFindMenuKey(&m, 403, &key), 250);
  EXPECT_EQ(std::string(key.key, 4), "    ");
  EXPECT_TRUE(GetMenuState(m.bar, 403, MF_BYCOMMAND) & MF_GRAYED);
  // The record keeps the identifier of a special item by its kind, so that the item can be found
  // again without its key; kind 250 has the first slot.
  EXPECT_EQ(m.specialCommands[0], 403);
  EXPECT_EQ(m.specialGroup, 4);
  EXPECT_EQ(MdwFindMenuKey(&m, 499, &key), -1);
  // The three groups before 4 are marked skipped.
  for (int g = 0; g < 3; ++g) EXPECT_EQ(session_->menuState->groups[g] & MD_MENU_SKIPPED, MD_MENU_SKIPPED);
  // The state's groups count from 0, so index 3 is group 4, the one that was defined.
  EXPECT_EQ(session_->menuState->groups[3] & MD_MENU_SKIPPED, 0);
  EXPECT_EQ(MdwDetachMenu(session_.get(), 0), 0);
  EXPECT_EQ(GetMenu(session_->frameWindow), nullptr);
}

TEST_F(Menus, GroupsGreyByRequestAndByInputItemsGreyAndCheck) {
  ASSERT_EQ(session_.create(), 0);
  Definition d;
  d.add(title(1, "A")).add(item(1, 1, "A001", "a1")).add(item(1, 2, "A002", "a2"));
  d.add(title(2, "B")).add(item(2, 1, "B001", "b1")).end();
  MdMenuRecord& m = build(d);
  ASSERT_EQ(MdwAttachMenu(session_.get(), nullptr, &m, 0, 1), 0);
  // For a popup GetMenuState also returns the number of its items in the high byte, so the grey
  // bit has to be masked out and not compared with the whole value.
  const auto greyed = [&](UINT position) { return (GetMenuState(m.bar, position, MF_BYPOSITION) & MF_GRAYED) != 0; };
  const struct {
    int type;
    bool grey;
  } steps[] = {{1, true}, {16, true}, {0, true}, {17, false}, {16, true}, {17, false}};
  // Requests 1, 16 and 0 come in a row and a single 17 enables both groups again, so greying
  // doesn't nest: the last request decides.
  for (const auto& s : steps) {
    EXPECT_EQ(MdwEnableMenuGroup(session_.get(), nullptr, &m, 0, 1, s.type), 0);
    EXPECT_EQ(greyed(0), s.grey) << s.type;
    EXPECT_EQ(greyed(1), s.grey) << s.type;
  }
  // A type outside the known ones is refused with -1.
  EXPECT_EQ(MdwEnableMenuGroup(session_.get(), nullptr, &m, 0, 1, 5), -1);
  // Items by their key codes: greyed, enabled, checked; an unknown key
  // ends the list.
  std::vector<BYTE> list = {3, 0, 'A', '0', '0', '2', 'B', '0', '0', '1', 'Z', 'Z', 'Z', 'Z'};
  // The list starts with a two-byte count, low byte first, then four-byte keys. A002 leads to
  // command 102 and B001 to 201. The key ZZZZ matches nothing, yet the answer is still 0. The last
  // argument greys with 1 and enables with 0.
  EXPECT_EQ(MdwEnableMenuItems(session_.get(), nullptr, &m, list.data(), 0, 1, 1, 1), 0);
  EXPECT_TRUE(GetMenuState(m.bar, 102, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(m.bar, 201, MF_BYCOMMAND) & MF_GRAYED);
  // An item that the list doesn't name keeps its state.
  EXPECT_FALSE(GetMenuState(m.bar, 101, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(MdwEnableMenuItems(session_.get(), nullptr, &m, list.data(), 0, 1, 1, 0), 0);
  EXPECT_FALSE(GetMenuState(m.bar, 102, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(MdwCheckMenuItems(session_.get(), nullptr, &m, list.data(), 0, 1, 1, 1), 0);
  EXPECT_TRUE(GetMenuState(m.bar, 201, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(MdwCheckMenuItems(session_.get(), nullptr, &m, list.data(), 0, 1, 1, 0), 0);
  EXPECT_FALSE(GetMenuState(m.bar, 201, MF_BYCOMMAND) & MF_CHECKED);
  // Without a definition the list holds the identifiers.
  MdMenuRecord bare = m;
  // The copy shares the bar's handle with m, so its effect is read through m.bar. It isn't in
  // built_, which keeps TearDown from destroying the bar twice.
  bare.hasDefinition = 0;
  // A count of 1 in two bytes, then the identifier 101 in four bytes, low byte first.
  std::vector<BYTE> ids = {1, 0, 101, 0, 0, 0};
  EXPECT_EQ(MdwCheckMenuItems(session_.get(), nullptr, &bare, ids.data(), 0, 1, 0, 1), 0);
  EXPECT_TRUE(GetMenuState(m.bar, 101, MF_BYCOMMAND) & MF_CHECKED);
  std::vector<BYTE> missing = {1, 0, 0x63, 0, 0, 0};  // command 99 is no item
  // An identifier that isn't in the menu is an error here, whereas the unknown key above merely
  // ended the list with 0.
  EXPECT_EQ(MdwCheckMenuItems(session_.get(), nullptr, &bare, missing.data(), 0, 1, 0, 1), -1);
  // The close item of the system menu.
  HMENU system = GetSystemMenu(session_->frameWindow, FALSE);
  // Greyed by hand first, so that the call has something to undo and the check can't pass on the
  // item's normal state.
  EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_EQ(MdwEnableCloseMenu(session_.get()), 0);
  EXPECT_FALSE(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  MdwDetachMenu(session_.get(), 0);
}

TEST_F(Menus, TheRightButtonModeShowsNoBarAndAPopupAtTheMouse) {
  // With 'F' in menuBar the attached menu doesn't go on the frame; the field is changed back to 0
  // at the end of the test to show that tracking looks at it on each call.
  session_.info()->menuBar = 'F';
  ASSERT_EQ(session_.create(), 0);
  ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
  // A block made by hand on the stack: the test fills in what the calls need, and frees its menu
  // state and destroys its window itself before the block goes out of scope.
  PCT io{};
  std::memcpy(io.links.tag, "PCT ", 4);
  io.session = session_.get();
  io.position = RECT{0, 0, 200, 100};
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io), 0);
  MdwShowChildWindow(&io);
  Definition d;
  d.add(title(1, "A")).add(item(1, 1, "A001", "a1")).add(item(1, 2, "A002", "a2")).end();
  MdMenuRecord& m = build(d);
  io.menuRecord = &m;
  ASSERT_EQ(MdwAttachMenu(session_.get(), &io, &m, 0, 0), 0);
  EXPECT_EQ(GetMenu(session_->frameWindow), nullptr);
  // Attached to an I/O window, the menu has its state in that block and not in the session.
  EXPECT_NE(io.menuState, nullptr);
  // The left button held: nothing shows.
  ZunTestAnswerPopupMenu(102);
  // The answer 102 is set once, before this call, and it is the popup of the right button further
  // down that gives it.
  EXPECT_EQ(MdwTrackPopupMenu(session_.get(), &io, io.window, MK_LBUTTON, POINT{5, 5}), 0);
  // The right button's release in the window: the menu at the mouse, its
  // command routed as code 16.
  dispatched().clear();
  // The test mouse takes screen coordinates, so the point (20, 20) of the window is converted
  // first.
  POINT p{20, 20};
  ClientToScreen(io.window, &p);
  ZunTestMouse(WM_RBUTTONDOWN, p.x, p.y);
  ZunTestMouse(WM_RBUTTONUP, p.x, p.y);
  // The button messages wait in the thread's queue; until they are dispatched the window sees no
  // click and no command is routed.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  WORD command = 0;
  for (const auto& call : dispatched()) {
    // A right click that opens the menu must not reach the form as a mouse event as well.
    EXPECT_NE(call.code, MD_CODE_MOUSE);
    if (call.code == MD_CODE_MENU) command = call.copy.body.event.eventWord;
  }
  EXPECT_EQ(command, 102);
  // Not in right-button mode: nothing shows.
  session_.info()->menuBar = 0;
  EXPECT_EQ(MdwTrackPopupMenu(session_.get(), &io, io.window, 0, POINT{5, 5}), 0);
  // TearDown frees only the session's menu state, so this one is released here, while the block is
  // still there to name it.
  MdwHeapFree(io.menuState);
  MdwDestroyChildWindow(&io);
}

TEST_F(Menus, EucTextsBecomeTheShiftJisThatIconvGives) {
  ASSERT_EQ(MdwLoadIconv(), 0);
  // From here on build() reads the record texts as EUC. The expected text comes from the iconv
  // tool and not from the engine, so an error in the engine's own conversion can't hide in both.
  session_->recordCodeKind = 1;
  const std::string sjis = "\x95\xd2\x8f\x57";  // 編集
  const std::string euc = md10_test::iconvTool(sjis, "SHIFT_JIS", "EUC-JP");
  // Two characters of two bytes each in either code; a different size would mean that the tool
  // failed or wrote something else.
  ASSERT_EQ(euc.size(), 4u);
  Definition d;
  d.add(title(1, euc)).add(item(1, 1, "E001", euc + "AB")).end();
  MdMenuRecord& m = build(d);
  EXPECT_EQ(menuString(m.bar, 0), sjis);
  EXPECT_EQ(menuString(GetSubMenu(m.bar, 0), 0), sjis + "AB");
  // nkf reads the EUC text the same way.
  std::string octal;
  // The bytes go into the command line as octal escapes, so no byte above 0x7F has to pass through
  // the shell's quoting: 0xCA becomes \312. The loop variable is unsigned because a negative char
  // would be widened and print far more than three digits.
  for (unsigned char c : euc) {
    char e[8];
    std::snprintf(e, sizeof e, "\\%03o", c);
    octal += e;
  }
  EXPECT_EQ(md10_test::shell("printf '" + octal + "' | nkf -E -s"), sjis);
}

TEST_F(Menus, VudTextsBecomeTheirShiftJis) {
  ASSERT_EQ(MdwLoadIconv(), 0);
  // The record text of "帳票AB" as the VUD converter writes it.
  const std::string sjis = md10_test::iconvTool("帳票", "UTF-8", "CP932") + "AB";
  // Room to spare for the converter, which reports the length it used; the inner block ends the
  // converting session before a menu is built.
  std::string vud(64, '\0');
  {
    md10_test::ConversionSession toRecord(MD_CODE_SJIS, MD_CODE_VUD);
    MdConversionBlock b{};
    b.source = reinterpret_cast<const BYTE*>(sjis.data());
    b.destination = reinterpret_cast<BYTE*>(vud.data());
    b.sourceLength = static_cast<WORD>(sjis.size());
    b.destinationSize = static_cast<WORD>(vud.size());
    ASSERT_EQ(MdwConvertToRecord(toRecord.get(), &b), 0);
    // Cut to the length written. Left at 64, the zeros behind the text would go into the record
    // and into its length byte.
    vud.resize(b.resultLength);
  }
  // The text has really changed its code: the Shift-JIS string begins with a lead byte and not
  // with this character.
  ASSERT_EQ(vud.front(), '(');
  session_->recordCodeKind = 5;
  Definition d;
  d.add(title(1, vud)).add(item(1, 1, "V001", vud)).end();
  MdMenuRecord& m = build(d);
  EXPECT_EQ(menuString(m.bar, 0), sjis);
  EXPECT_EQ(menuString(GetSubMenu(m.bar, 0), 0), sjis);
  // iconv reads the menu's text as the characters it was made from.
  EXPECT_EQ(md10_test::iconvTool(menuString(m.bar, 0), "CP932", "UTF-8"), "帳票AB");
}

TEST_F(Menus, TheBuiltInMenuHoldsCopyAndPaste) {
  // build() always passes a definition, so the record is added to built_ by hand; TearDown then
  // still destroys its bar.
  built_.emplace_back();
  MdMenuRecord& m = built_.back();
  // A null definition of length 0 asks for the built-in menu, whose texts come from the country
  // record. It has one group, so its two items are 101 and 102 by the usual rule.
  ASSERT_EQ(MdwBuildMenu(session_.get(), nullptr, 0, &m, 0, 0), 0);
  const MdCountryRecord& country = MdwState().country;
  ASSERT_EQ(GetMenuItemCount(m.bar), 1);
  EXPECT_EQ(menuString(m.bar, 0), country.statusTexts[MD_STATUS_EDIT]);
  HMENU edit = GetSubMenu(m.bar, 0);
  ASSERT_EQ(GetMenuItemCount(edit), 2);
  EXPECT_EQ(menuString(edit, 0), country.statusTexts[MD_STATUS_COPY]);
  EXPECT_EQ(menuString(edit, 1), country.statusTexts[MD_STATUS_PASTE]);
  EXPECT_TRUE(GetMenuState(edit, 0, MF_BYPOSITION) & MF_GRAYED);
  // The slot of a special command is its kind less the first special kind.
  EXPECT_EQ(m.specialCommands[MD_MENU_COPY_KIND - MD_MENU_SPECIAL_FIRST], 101);
  EXPECT_EQ(m.specialCommands[MD_MENU_PASTE_KIND - MD_MENU_SPECIAL_FIRST], 102);
}

// The walk ends at a broken record; what was built before it stands.
TEST_F(Menus, ABrokenRecordEndsTheWalk) {
  // The last case claims 40 bytes, but its own 14 and the 15 of the record added after it make
  // only 29, so it runs past the definition.
  const struct {
    const char* what;
    std::vector<BYTE> broken;
  } cases[] = {
      {"length 0", {0, 0x80, 1, 2, 0, 0, 0, 0, 'K', 'K', 'K', 'K', 0}},
      {"group 0", item(0, 2, "K000", "x")},
      {"group 9", item(9, 2, "K900", "x")},
      {"group 200", item(200, 2, "K200", "x")},
      {"past the end", {40, 0x80, 1, 2, 0, 0, 0, 0, 'K', 'K', 'K', 'K', 20, 'a'}},
  };
  // Each broken record stands between two good ones. Were it merely skipped, item 3 would follow
  // with a separator for item 2 and the popup would hold three entries; a count of 1 shows that
  // the walk stopped.
  for (const auto& c : cases) {
    Definition d;
    d.add(title(1, "A")).add(item(1, 1, "A001", "a1"));
    // Inserted directly and not through add(), so the counts don't depend on what the broken bytes
    // hold.
    d.bytes.insert(d.bytes.end(), c.broken.begin(), c.broken.end());
    d.add(item(1, 3, "A003", "a3"));
    d.items = 3;  // the broken record counts as an item
    MdMenuRecord& m = build(d);
    ASSERT_EQ(GetMenuItemCount(m.bar), 1) << c.what;
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(m.bar, 0)), 1) << c.what;
  }
  // A text longer than its record is cut to the record.
  Definition cut;
  std::vector<BYTE> r = item(1, 1, "A001", "abc");
  // The record is 16 bytes long, 13 before the text, so three characters are taken although the
  // length byte says 200.
  r[12] = 200;
  cut.add(title(1, "A")).add(r).end();
  MdMenuRecord& m = build(cut);
  EXPECT_EQ(menuString(GetSubMenu(m.bar, 0), 0), "abc");
}

TEST_F(Menus, DestroyingARecordReleasesEveryHandleOnce) {
  Definition d;
  d.add(title(1, "File")).add(item(1, 1, "K001", "Open")).add(title(3, "Edit")).add(item(3, 1, "K301", "Cut")).end();
  MdMenuRecord& all = build(d);
  std::vector<HMENU> handles;
  // The handles are copied first, because destroying the menus clears them in the record.
  for (HMENU h : all.handles)
    if (h) handles.push_back(h);
  ASSERT_EQ(handles.size(), 4u);  // the bar, groups 1 and 3, the filler of group 2
  EXPECT_EQ(MdwDestroyMenus(&all), 0);
  for (HMENU h : handles) EXPECT_FALSE(IsMenu(h));
  for (HMENU h : all.handles) EXPECT_EQ(h, nullptr);
  EXPECT_EQ(all.bar, nullptr);
  EXPECT_EQ(MdwDestroyMenus(&all), 0);  // nothing left to destroy

  MdMenuRecord& one = build(d);
  // Kept for the last check: the record forgets its bar once it is destroyed, which is why a
  // second call answers 0. A record that still names a dead bar gets -1.
  HMENU bar = one.bar;
  EXPECT_EQ(MdwDestroyMenu(&one), 0);
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_EQ(MdwDestroyMenu(&one), 0);
  MdMenuRecord stale{};
  stale.bar = bar;  // destroyed already
  EXPECT_EQ(MdwDestroyMenu(&stale), -1);
}

TEST_F(Menus, AMenuLibraryIsLoadedByItsNameWithDllAndTheEarlierOneFreed) {
  md10_test::ModulePath path("menus");
  MdMenuRecord first{}, second{};
  // The name is eight characters without an extension, and the number after it chooses the menu
  // inside the library.
  ASSERT_EQ(MdwLoadMenuDll(session_.get(), "MD10MENU", 7, &first), 0);
  EXPECT_NE(GetModuleHandleA("md10menu.dll"), nullptr);
  EXPECT_EQ(GetMenuItemCount(first.bar), 1);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(first.bar, 0)), 2);
  ASSERT_EQ(MdwLoadMenuDll(session_.get(), "MD10MNU2", 8, &second), 0);
  // Loading the second library released the first, since the session holds one at a time. The menu
  // taken from the first outlives it and is still destroyed without error below.
  EXPECT_EQ(GetModuleHandleA("md10menu"), nullptr);
  EXPECT_EQ(GetMenuItemID(second.bar, 0), 201u);
  EXPECT_EQ(session_->drawing.menuLibrary, GetModuleHandleA("md10mnu2"));
  // The same library again, after the other one.
  MdMenuRecord padded{};
  EXPECT_EQ(MdwLoadMenuDll(session_.get(), "MD10MENU", 8, &padded), 0);
  // No such library, no such menu, no name.
  MdMenuRecord none{};
  // All three failures answer -1; a name of eight blanks counts as no name.
  EXPECT_EQ(MdwLoadMenuDll(session_.get(), "NOSUCHLB", 7, &none), -1);
  EXPECT_EQ(MdwLoadMenuDll(session_.get(), "MD10MENU", 99, &none), -1);
  EXPECT_EQ(MdwLoadMenuDll(session_.get(), "        ", 7, &none), -1);
  // These records are local and unknown to TearDown, so their menus are destroyed here. The
  // library handle is cleared after it is freed, so the session is not left with a dead one.
  for (MdMenuRecord* m : {&first, &second, &padded}) EXPECT_EQ(MdwDestroyMenu(m), 0);
  if (session_->drawing.menuLibrary) FreeLibrary(session_->drawing.menuLibrary);
  session_->drawing.menuLibrary = nullptr;
}

// Plays a second program through a window of its own, so that the clipboard has an owner other
// than the session's frame.
class Clipboard : public testing::Test {
 protected:
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    other_ = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The clipboard outlives a test, so it is emptied before each one; the tests of the empty
    // clipboard rely on this.
    ASSERT_TRUE(OpenClipboard(other_));
    EmptyClipboard();
    CloseClipboard();
  }
  void TearDown() override { DestroyWindow(other_); }
  // Another program's clipboard data.
  void offer(UINT format, const void* data, size_t size) {
    // EmptyClipboard makes other_ the owner, which has to happen before data is set. Data of an
    // earlier offer goes at the same time.
    ASSERT_TRUE(OpenClipboard(other_));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    // From here the block belongs to the system, so it is not freed after a successful call.
    SetClipboardData(format, block);
    CloseClipboard();
  }
  HWND other_ = nullptr;
};

TEST_F(Clipboard, AnEmptyClipboardAnswersOneAndStaysClosed) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  MdClipboardText* text = nullptr;
  EXPECT_EQ(MdwGetClipboardText(s->frameWindow, CF_TEXT, &text), 1);
  EXPECT_EQ(text, nullptr);
  // A second window can open the clipboard only if the call above closed it again on its way out.
  EXPECT_TRUE(OpenClipboard(other_));
  CloseClipboard();
}

TEST_F(Clipboard, AUnicodeSessionCopiesAndPastesUcs2) {
  FrameSession s;
  s->codeKind = MD_CODE_KIND_UNICODE;
  ASSERT_EQ(s.create(), 0);
  auto* ab = static_cast<WCHAR*>(MdwHeapAlloc(6));
  ab[0] = 'A';
  ab[1] = 'B';
  ASSERT_EQ(MdwSetClipboardText(ab, s->frameWindow), 0);
  // The caller frees its own text, and the clipboard still has the data afterwards, so the call
  // must have made a copy.
  MdwHeapFree(ab);
  ASSERT_TRUE(OpenClipboard(other_));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  // Two characters and a terminator of two bytes each.
  EXPECT_EQ(GlobalSize(data), 6u);
  CloseClipboard();
  MdClipboardText* text = nullptr;
  ASSERT_EQ(MdwGetClipboardText(s->frameWindow, CF_TEXT, &text), 0);
  // The length counts bytes and leaves the terminator out. The session's code decides the form of
  // the text, although CF_TEXT was asked for.
  EXPECT_EQ(text->length, 4u);
  EXPECT_EQ(std::memcmp(text->text, "A\0B\0", 4), 0);
  EXPECT_EQ(MdwFreeClipboardText(text), 0);
}

TEST_F(Clipboard, AnAnsiSessionReadsTextOfferedAsUnicodeAndDataWithoutTerminator) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  const WCHAR wide[] = {'x', 'y', 'z', 0};
  offer(CF_UNICODETEXT, wide, sizeof wide);
  MdClipboardText* text = nullptr;
  // Just the Unicode format was offered, yet a request for CF_TEXT gets three single bytes.
  ASSERT_EQ(MdwGetClipboardText(s->frameWindow, CF_TEXT, &text), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text->text), text->length), "xyz");
  MdwFreeClipboardText(text);
  // Four bytes with no terminator: the length stops at the block's end.
  offer(CF_TEXT, "ABCD", 4);
  ASSERT_EQ(MdwGetClipboardText(s->frameWindow, CF_TEXT, &text), 0);
  EXPECT_EQ(text->length, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text->text)), "ABCD");  // the copy is terminated
  MdwFreeClipboardText(text);
}

TEST_F(Clipboard, ThePasteItemFollowsTheClipboardAndItemsGreyByPositionOrCommand) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  s->recordCodeKind = 0;
  MdMenuRecord m{};
  Definition d;
  // Titles B to G fill positions 0 to 5. The items of group 1 come after all the titles, so
  // records need not be sorted by group.
  for (BYTE g = 1; g <= 6; ++g) d.add(title(g, std::string(1, static_cast<char>('A' + g))));
  d.add(item(1, 5, "A105", "five")).add(item(1, 6, "    ", "paste", 0x80, 250)).end();
  ASSERT_EQ(MdwBuildMenu(s.get(), d.bytes.data(), static_cast<DWORD>(d.bytes.size()), &m, d.items, d.groups), 0);
  PCT io{};
  std::memcpy(io.links.tag, "PCT ", 4);
  io.session = s.get();
  io.menuRecord = &m;
  // A small number is a position on the bar, so 5 is group 6; 105 is a command. The last argument
  // greys with 1 and enables with 0, and 177, which is neither, answers -1.
  EXPECT_EQ(MdwEnableMenuItem(&io, 5, 1), 0);
  EXPECT_TRUE(GetMenuState(m.bar, 5, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(m.bar, 4, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(MdwEnableMenuItem(&io, 105, 1), 0);
  EXPECT_TRUE(GetMenuState(m.bar, 105, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(MdwEnableMenuItem(&io, 105, 0), 0);
  EXPECT_FALSE(GetMenuState(m.bar, 105, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(MdwEnableMenuItem(&io, 177, 1), -1);
  // The paste item (kind 250) is greyed while the clipboard is empty.
  MdwSetPasteItem(&io);
  EXPECT_TRUE(GetMenuState(m.bar, 106, MF_BYCOMMAND) & MF_GRAYED);
  // Two bytes, the letter and its terminator.
  offer(CF_TEXT, "t", 2);
  MdwSetPasteItem(&io);
  EXPECT_FALSE(GetMenuState(m.bar, 106, MF_BYCOMMAND) & MF_GRAYED);
  // A null block is accepted and does nothing.
  MdwSetPasteItem(nullptr);
  DestroyMenu(m.bar);
}

}  // namespace
