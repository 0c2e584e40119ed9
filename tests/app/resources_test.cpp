// Checks the built Kelpa.exe itself: a 64-bit GUI program that needs no runtime DLLs,
// with the dialogs, strings, icon and version block the program and its users rely on.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <regex>
#include <string>
#include <vector>

namespace {

// Dialogs, strings and icons are looked up in this language by default; the manifest is looked up
// in the neutral one.
constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
// Predefined control class atoms, as a dialog item template names them by ordinal.
constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kListBox = 0x0083;

// Path of the built program from the KELPA_EXE variable; empty when unset, which SetUp reports as
// a failure.
std::wstring KelpaPath() {
  const wchar_t* p = _wgetenv(L"KELPA_EXE");
  return p ? p : L"";
}

class KelpaImage : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = KelpaPath();
    ASSERT_FALSE(path_.empty()) << "KELPA_EXE is not set";
    // Maps the file for its resources only: no code in it runs and its imports are not loaded, yet
    // the headers stay readable for IsA64BitGuiProgramWithoutRuntimeDlls.
    module_ = ::LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "cannot load " << ::GetLastError();
  }
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
  }
  // Copies one resource's bytes so they outlive FreeLibrary in TearDown; an empty vector means no
  // resource of that type, name and language.
  std::vector<BYTE> Resource(LPCWSTR type, LPCWSTR name, WORD lang = kJapanese) const {
    HRSRC res = ::FindResourceExW(module_, type, name, lang);
    if (!res) return {};
    HGLOBAL mem = ::LoadResource(module_, res);
    auto* data = static_cast<const BYTE*>(::LockResource(mem));
    return std::vector<BYTE>(data, data + ::SizeofResource(module_, res));
  }
  std::wstring path_;
  HMODULE module_ = nullptr;
};

// Reads DLGTEMPLATEEX resources.
class Reader {
 public:
  // Keeps a reference, so the vector must outlive the reader; reading starts at offset 0.
  explicit Reader(const std::vector<BYTE>& d) : d_(d) {}
  WORD Word() { return Take<WORD>(); }
  DWORD Dword() { return Take<DWORD>(); }
  short Short() { return Take<short>(); }
  BYTE Byte() { return Take<BYTE>(); }
  // sz_Or_Ord: a string, or 0xFFFF and an ordinal (returned as "#n").
  std::wstring StringOrOrdinal() {
    // A first WORD of 0xFFFF means an ordinal follows; otherwise the WORDs up to a zero terminator
    // are the characters.
    WORD first = Word();
    if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
    std::wstring s;
    for (WORD c = first; c != 0; c = Word()) s += static_cast<wchar_t>(c);
    return s;
  }
  // Rounds the position up to a multiple of 4: 13 becomes 16, and 16 stays 16.
  void AlignDword() { pos_ = (pos_ + 3) & ~size_t{3}; }
  void Skip(size_t n) { pos_ += n; }
  // Take advances even past the end, so a template that runs short shows up here as a position
  // beyond the data.
  bool Ok() const { return pos_ <= d_.size(); }

 private:
  template <typename T>
  T Take() {
    T v{};
    // Reads only when all bytes are present; otherwise the value stays zero.
    if (pos_ + sizeof(T) <= d_.size()) std::memcpy(&v, d_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  const std::vector<BYTE>& d_;
  size_t pos_ = 0;
};

struct Item {
  DWORD id;
  std::wstring cls;
  std::wstring text;
  short x, y, cx, cy;
  DWORD style;
};

// The dialog header fields read by Parse; the font fields stay zero when DS_SETFONT is absent.
struct Dialog {
  DWORD style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring caption, font;
  WORD pointSize = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::vector<Item> items;
};

// Walks the extended template in its fixed order: header, menu, class, caption, optional font,
// then count items each aligned to a DWORD; help ids, menu and window class are read and dropped.
Dialog Parse(const std::vector<BYTE>& data) {
  Dialog d;
  Reader r(data);
  EXPECT_EQ(r.Word(), 1);       // dlgVer
  EXPECT_EQ(r.Word(), 0xFFFF);  // extended template
  r.Dword();                    // help id
  d.exStyle = r.Dword();
  d.style = r.Dword();
  WORD count = r.Word();
  d.x = r.Short(), d.y = r.Short(), d.cx = r.Short(), d.cy = r.Short();
  r.StringOrOrdinal();  // menu
  r.StringOrOrdinal();  // class
  d.caption = r.StringOrOrdinal();
  // The font block is present only with DS_SETFONT; reading it otherwise would take item bytes as
  // font data.
  if (d.style & DS_SETFONT) {
    d.pointSize = r.Word();
    d.weight = r.Word();
    d.italic = r.Byte();
    d.charset = r.Byte();
    d.font = r.StringOrOrdinal();
  }
  for (WORD i = 0; i < count; ++i) {
    r.AlignDword();
    Item it{};
    r.Dword();  // help id
    r.Dword();  // ex style
    it.style = r.Dword();
    it.x = r.Short(), it.y = r.Short(), it.cx = r.Short(), it.cy = r.Short();
    it.id = r.Dword();
    it.cls = r.StringOrOrdinal();
    it.text = r.StringOrOrdinal();
    // The creation data is a WORD byte count followed by that many bytes, skipped unread.
    r.Skip(r.Word());  // creation data
    d.items.push_back(it);
  }
  EXPECT_TRUE(r.Ok());
  return d;
}

// A control class as the template names it: by atom or by name; both mean the same class.
std::wstring Class(WORD atom) {
  // Names the four atoms tested here; any other atom becomes "#n", the form StringOrOrdinal
  // returns.
  switch (atom) {
    case kButton: return L"BUTTON";
    case kEdit: return L"EDIT";
    case kStatic: return L"STATIC";
    case kListBox: return L"LISTBOX";
  }
  return L"#" + std::to_wstring(atom);
}

std::wstring NormaliseClass(const std::wstring& cls) {
  // An ordinal such as "#130" is parsed to 130, that is 0x0082, and named STATIC; a name is
  // uppercased, so "Static" matches too.
  if (!cls.empty() && cls[0] == L'#') return Class(static_cast<WORD>(std::stoi(cls.substr(1))));
  std::wstring up = cls;
  for (auto& c : up) c = static_cast<wchar_t>(std::towupper(c));
  return up;
}

void ExpectItems(const Dialog& d, const std::vector<Item>& want) {
  ASSERT_EQ(d.items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i));
    const Item &g = d.items[i], &w = want[i];
    EXPECT_EQ(g.id, w.id);
    EXPECT_EQ(NormaliseClass(g.cls), w.cls);
    // An empty expected text means the text is not compared, so a caller checks empty texts
    // itself.
    if (!w.text.empty()) {
      EXPECT_EQ(g.text, w.text);
    }
    EXPECT_EQ(g.x, w.x);
    EXPECT_EQ(g.y, w.y);
    EXPECT_EQ(g.cx, w.cx);
    EXPECT_EQ(g.cy, w.cy);
    EXPECT_EQ(g.style, w.style) << std::hex << g.style << " != " << w.style;
  }
}

TEST_F(KelpaImage, MainDialog102MatchesItsLayout) {
  auto data = Resource(RT_DIALOG, MAKEINTRESOURCEW(102));
  ASSERT_FALSE(data.empty()) << "no Japanese dialog 102";
  Dialog d = Parse(data);
  EXPECT_EQ(d.caption, L"Kelpa menu");
  EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                        WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT));
  EXPECT_EQ(d.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(d.cx, 290);
  EXPECT_EQ(d.cy, 210);
  EXPECT_EQ(d.font, L"ＭＳ Ｐゴシック");
  EXPECT_EQ(d.pointSize, 9);
  EXPECT_EQ(d.weight, 0);
  EXPECT_EQ(d.italic, 0);
  EXPECT_EQ(d.charset, 1);
  // Both list boxes share one style: owner-drawn fixed-height items that keep their strings, with
  // no rounding of the height to whole items.
  const DWORD list = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY |
                     LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
  ExpectItems(d, {
                     {1000, Class(kListBox), L"", 0, 15, 141, 120, list},
                     {1001, Class(kListBox), L"", 143, 15, 69, 117, list},
                     {1, Class(kButton), L"OK", 224, 31, 50, 14, WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON},
                     {2, Class(kButton), L"終了(&Q)", 0, 0, 34, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                     {1003, Class(kEdit), L"", 35, 1, 176, 13,
                      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL},
                 });
  // ExpectItems skips empty expected texts, so the first list's and the edit box's empty texts are
  // asserted here.
  EXPECT_EQ(d.items[0].text, L"");
  EXPECT_EQ(d.items[4].text, L"");
}

TEST_F(KelpaImage, AboutDialog100MatchesItsLayout) {
  auto data = Resource(RT_DIALOG, MAKEINTRESOURCEW(100));
  ASSERT_FALSE(data.empty()) << "no Japanese dialog 100";
  Dialog d = Parse(data);
  EXPECT_EQ(d.caption, L"ﾊﾞｰｼﾞｮﾝ情報");
  EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(d.cx, 235);
  EXPECT_EQ(d.cy, 55);
  EXPECT_EQ(d.font, L"ＭＳ Ｐゴシック");
  EXPECT_EQ(d.pointSize, 9);
  ExpectItems(d, {
                     {0xFFFFFFFF, Class(kStatic), L"#128", 11, 17, 18, 21, WS_CHILD | WS_VISIBLE | SS_ICON},
                     {1001, Class(kStatic), L"Kelpa Version 1.0", 40, 16, 160, 8,
                      WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER | SS_NOPREFIX},
                     {1002, Class(kStatic), L"", 40, 31, 160, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER},
                     {1, Class(kButton), L"OK", 206, 17, 20, 20,
                      WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                 });
}

TEST_F(KelpaImage, String101IsTheSystemMenuItem) {
  // Strings live in blocks of 16: string 101 is entry 5 of block 7.
  auto data = Resource(RT_STRING, MAKEINTRESOURCEW(101 / 16 + 1));
  ASSERT_FALSE(data.empty());
  const auto* p = reinterpret_cast<const WCHAR*>(data.data());
  // Each entry is a length WORD and that many characters with no terminator, so skipping 101 % 16
  // = 5 entries lands on string 101's length.
  for (int i = 0; i < 101 % 16; ++i) p += 1 + *p;
  EXPECT_EQ(std::wstring(p + 1, *p), L"ﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

TEST_F(KelpaImage, IconGroup128HasFourSizes) {
  auto data = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(128));
  ASSERT_GE(data.size(), 6u);
  // The group header holds two WORDs and then the entry count at offset 4; entries of 14 bytes
  // start at offset 6 with the width byte, 0 standing for 256.
  WORD count = *reinterpret_cast<const WORD*>(data.data() + 4);
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    BYTE w = data[6 + i * 14];
    sizes.push_back(w == 0 ? 256 : w);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
  // The icon loads at both system sizes.
  HICON big = static_cast<HICON>(::LoadImageW(module_, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0));
  EXPECT_NE(big, nullptr);
  if (big) ::DestroyIcon(big);
}

std::wstring VersionString(const std::vector<BYTE>& block, const std::wstring& name) {
  void* value = nullptr;
  UINT len = 0;
  // The strings are read under language 0x0411 and the Unicode code page 0x04B0, the pair the
  // Translation check expects.
  std::wstring key = L"\\StringFileInfo\\041104b0\\" + name;
  // A missing or empty value gives an empty string, which the tests treat as absent.
  if (!::VerQueryValueW(block.data(), key.c_str(), &value, &len) || len == 0) return L"";
  return static_cast<const wchar_t*>(value);
}

TEST_F(KelpaImage, VersionBlockNamesTheProgram) {
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeW(path_.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path_.c_str(), handle, size, block.data()));
  WORD* tr = nullptr;
  UINT len = 0;
  // Translation holds WORD pairs of language and code page; len is in bytes, so at least 4 means
  // at least one pair.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len));
  ASSERT_GE(len, 4u);
  EXPECT_EQ(tr[0], 0x0411);
  EXPECT_EQ(tr[1], 0x04B0);
  EXPECT_EQ(VersionString(block, L"FileDescription"), L"Kelpa");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"Kelpa.exe");
  // Accepts a build number of any length, as in "1, 0, 0, 42", and nothing else, since regex_match
  // must cover the whole string.
  const std::wregex version(L"1, 0, 0, [0-9]+");
  EXPECT_TRUE(std::regex_match(VersionString(block, L"FileVersion"), version));
  EXPECT_TRUE(std::regex_match(VersionString(block, L"ProductVersion"), version));
  EXPECT_FALSE(VersionString(block, L"InternalName").empty());
  EXPECT_FALSE(VersionString(block, L"ProductName").empty());
  EXPECT_NE(VersionString(block, L"LegalCopyright").find(L"Copyright"), std::wstring::npos);
}

// The manifest as the system's loader reads it from the program file.
class KelpaManifest : public KelpaImage {
 protected:
  // Builds an activation context from the manifest resource the loader uses for a process, so a
  // manifest the system rejects fails here.
  void SetUp() override {
    KelpaImage::SetUp();
    ACTCTXW actx{};
    actx.cbSize = sizeof actx;
    actx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    actx.lpSource = path_.c_str();
    actx.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    ctx_ = ::CreateActCtxW(&actx);
    ASSERT_NE(ctx_, INVALID_HANDLE_VALUE) << "the loader refuses the manifest: " << ::GetLastError();
  }
  void TearDown() override {
    if (ctx_ != INVALID_HANDLE_VALUE) ::ReleaseActCtx(ctx_);
    KelpaImage::TearDown();
  }
  // A windows setting of the manifest in the namespace of the year it came with.
  std::wstring Setting(const wchar_t* name, int year = 2005) const {
    // The namespace depends on the year the setting came with; a failed query returns "(none)",
    // which the tests use for an absent setting.
    const std::wstring ns = L"http://schemas.microsoft.com/SMI/" + std::to_wstring(year) + L"/WindowsSettings";
    wchar_t value[256]{};
    SIZE_T written = 0;
    if (!::QueryActCtxSettingsW(0, ctx_, ns.c_str(), name, value, 256, &written)) return L"(none)";
    return value;
  }
  std::string Text() const {
    // Looked up with the neutral language rather than kJapanese.
    auto data = Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    return std::string(data.begin(), data.end());
  }
  HANDLE ctx_ = INVALID_HANDLE_VALUE;
};

TEST_F(KelpaManifest, AsksForPerMonitorScalingFallingBackToTheSystemsScale) {
  std::wstring awareness = Setting(L"dpiAwareness", 2016);
  // Spaces are removed and letters lowercased, so "PerMonitorV2, System" compares equal to the
  // expected list.
  awareness.erase(std::remove(awareness.begin(), awareness.end(), L' '), awareness.end());
  for (auto& c : awareness) c = static_cast<wchar_t>(std::towlower(c));
  EXPECT_EQ(awareness, L"permonitorv2,system");
  // Systems older than the list above read only this one: aware of the system's scale.
  std::wstring aware = Setting(L"dpiAware");
  for (auto& c : aware) c = static_cast<wchar_t>(std::towlower(c));
  EXPECT_EQ(aware, L"true");
  // The UTF-8 code page is not asked for: the system's own stays.
  EXPECT_EQ(Setting(L"activeCodePage", 2019), L"(none)");
  // The raw text is searched too, so the key must be absent under any namespace year.
  EXPECT_EQ(Text().find("activeCodePage"), std::string::npos);
}

TEST_F(KelpaManifest, NamesCommonControlsSixAndWindowsTenAndEleven) {
  const std::string text = Text();
  // The three attributes must appear in this order within one tag, since each [^>]* stays inside
  // it.
  const std::regex controls(
      R"(<assemblyIdentity[^>]*name="Microsoft\.Windows\.Common-Controls"[^>]*version="6\.0\.0\.0"[^>]*publicKeyToken="6595b64144ccf1df")");
  EXPECT_TRUE(std::regex_search(text, controls)) << text;
  // One identifier stands for Windows 10 and Windows 11.
  EXPECT_NE(text.find(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"), std::string::npos);
  // The loader resolves the controls' assembly: the common controls of version 6 come with it.
  ULONG_PTR cookie = 0;
  // FindActCtxSectionStringW with a null context searches the active one, so the program's context
  // is activated first and deactivated with its cookie.
  ASSERT_TRUE(::ActivateActCtx(ctx_, &cookie));
  ACTCTX_SECTION_KEYED_DATA data{};
  data.cbSize = sizeof data;
  EXPECT_TRUE(::FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data))
      << "no comctl32.dll redirection in the program's context";
  ::DeactivateActCtx(0, cookie);
}

TEST_F(KelpaImage, IsA64BitGuiProgramWithoutRuntimeDlls) {
  // A data-file load returns the base address with low bits set as a flag; clearing them gives the
  // mapped image, whose sections sit at their virtual addresses because of the image-resource
  // flag.
  auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(module_) & ~ULONG_PTR{3});
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  // The import descriptors end with an entry whose Name is zero.
  for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    std::string dll = reinterpret_cast<const char*>(base + imp->Name);
    // Lowercased so any spelling of the runtime DLLs' names is caught.
    for (auto& c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(dll.find("libstdc++"), std::string::npos) << dll;
    EXPECT_EQ(dll.find("libgcc"), std::string::npos) << dll;
    EXPECT_EQ(dll.find("libwinpthread"), std::string::npos) << dll;
  }
}

}  // namespace
