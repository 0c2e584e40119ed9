// The thin window layer: application object, windows and controls, modal dialogs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace win {

class Window;
class ControlHost;

// Where the layer reports what a window procedure or App::Run caught: one line of text per
// failure. The default writes the line to standard error; the application puts its trace log
// in place. Returns the reporter it replaces; an empty one restores the default.
using FailureReporter = std::function<void(const std::wstring& line)>;
FailureReporter SetFailureReporter(FailureReporter reporter);
void ReportFailure(const std::wstring& line);
// Reports the exception being handled as label followed by its text; only inside a catch.
void ReportCaught(const std::wstring& label) noexcept;

// The program's application object. Exactly one exists; wWinMain calls Run.
class App {
 public:
  App() noexcept;
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs once. FALSE ends the program when it returns (a dialog-based program runs its
  // dialog modally inside and returns FALSE).
  virtual BOOL InitInstance() = 0;

  int Run(HINSTANCE instance);

  [[nodiscard]] static App* Get() noexcept { return current_; }
  [[nodiscard]] HINSTANCE Instance() const noexcept { return instance_; }

  // The main window: the dialog that InitInstance runs. Null while none is set.
  void SetMainWindow(Window* wnd) noexcept { main_ = wnd; }
  [[nodiscard]] Window* MainWindow() const noexcept { return main_; }

  // The application's own profile: the file of its settings (at first the program's title
  // with ".INI", as Run sets it), or the profile name under the registry key when one is set.
  [[nodiscard]] const std::wstring& ProfileName() const noexcept { return profile_name_; }
  void SetProfileName(std::wstring name) { profile_name_ = std::move(name); }
  // Empty: the settings live in INI files.
  [[nodiscard]] const std::wstring& RegistryKey() const noexcept { return registry_key_; }
  void SetRegistryKey(std::wstring key) { registry_key_ = std::move(key); }

 private:
  static App* current_;
  HINSTANCE instance_ = nullptr;
  Window* main_ = nullptr;
  std::wstring profile_name_;
  std::wstring registry_key_;
};

// The handle of the application's main window, or null when there is none yet (or any more).
[[nodiscard]] HWND MainWindowHandle() noexcept;
// The module whose resources the program uses.
[[nodiscard]] HINSTANCE ResourceInstance() noexcept;

[[nodiscard]] std::wstring GetWindowTextOf(HWND wnd);

// Anything with a window handle.
class Window {
 public:
  Window() noexcept = default;
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  [[nodiscard]] HWND Hwnd() const noexcept { return hwnd_; }
  [[nodiscard]] bool IsWindow() const noexcept { return hwnd_ && ::IsWindow(hwnd_); }
  [[nodiscard]] std::wstring GetText() const { return GetWindowTextOf(hwnd_); }
  bool SetText(const std::wstring& text) const noexcept { return hwnd_ && ::SetWindowTextW(hwnd_, text.c_str()); }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const noexcept { return ::SendMessageW(hwnd_, msg, wp, lp); }
  // The name of the window's kind, part of the key its saved placement goes under: the
  // nearest kind of this layer, as classes of their own add none.
  [[nodiscard]] virtual std::wstring RuntimeClassName() const { return L"CWnd"; }

 protected:
  HWND hwnd_ = nullptr;
};

// A child control. When its parent attached it (ControlHost), the owner-draw and
// notification requests that the parent receives for it are handed back to OnReflect.
class Control : public Window {
 public:
  ~Control() override;
  // False without a window, when this object has one already, or when the window's user data
  // is taken (another object attached to it, or its maker keeps something there).
  [[nodiscard]] bool Attach(HWND wnd) noexcept;
  HWND Detach() noexcept;

  // WM_MEASUREITEM, WM_DRAWITEM, WM_COMPAREITEM, WM_DELETEITEM and WM_NOTIFY as the parent
  // got them. Return true when handled, with the answer in result.
  virtual bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  // Routes the control's own messages through OnMessage (after Attach). A handler that throws
  // has the message passed on unless it had passed it on itself.
  bool SubclassWindow() noexcept;

 protected:
  // The control's own messages once subclassed; true when handled, with the answer in result.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // The control's standard processing of the message being handled.
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp) noexcept;

 private:
  friend class ControlHost;
  static LRESULT CALLBACK SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  WNDPROC old_proc_ = nullptr;
  ControlHost* host_ = nullptr;
  bool default_done_ = false;  // DefaultProc ran for the message being handled
};

// The controls that one parent window attached itself. Only these get the parent's
// owner-draw and notification requests back: another child's window user data may hold
// anything, so it is never taken for a control object.
class ControlHost {
 public:
  ControlHost() noexcept = default;
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // Attaches control to the child window and keeps it until the control detaches.
  [[nodiscard]] bool Attach(Control& control, HWND child) noexcept;
  // The control attached through this host to child, or null.
  [[nodiscard]] Control* Find(HWND child) const noexcept;
  // Hands a request that parent received to the attached control it concerns; true when
  // that control handled it, with the answer in result.
  [[nodiscard]] bool Reflect(HWND parent, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) const;

 private:
  friend class Control;
  void Forget(const Control& control) noexcept;
  std::vector<Control*> controls_;
};

// A plain top-level window that reflects its children's requests as a dialog does, for hosts
// of controls outside a dialog (tests and benchmarks). Destroyed with the object.
class ReflectingHost : public Window {
 public:
  explicit ReflectingHost(DWORD style = WS_OVERLAPPEDWINDOW, SIZE size = {320, 320},
                          const wchar_t* caption = L"host") noexcept;
  ~ReflectingHost() override;
  [[nodiscard]] ControlHost& Controls() noexcept { return controls_; }
  // Attaches control to a child of this window.
  [[nodiscard]] bool Attach(Control& control, HWND child) noexcept { return controls_.Attach(control, child); }

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  ControlHost controls_;
};

class ListBox : public Control {
 public:
  [[nodiscard]] int GetCount() const noexcept { return static_cast<int>(Send(LB_GETCOUNT)); }
  [[nodiscard]] int GetCurSel() const noexcept { return static_cast<int>(Send(LB_GETCURSEL)); }
  int SetCurSel(int index) const noexcept { return static_cast<int>(Send(LB_SETCURSEL, index)); }
  [[nodiscard]] int GetSel(int index) const noexcept { return static_cast<int>(Send(LB_GETSEL, index)); }
  [[nodiscard]] std::wstring GetItemText(int index) const;
  int AddString(const std::wstring& text) const noexcept {
    return static_cast<int>(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  int InsertString(int index, const std::wstring& text) const noexcept {
    return static_cast<int>(Send(LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text.c_str())));
  }
  int DeleteString(int index) const noexcept { return static_cast<int>(Send(LB_DELETESTRING, index)); }
  void ResetContent() const noexcept { Send(LB_RESETCONTENT); }
  [[nodiscard]] int GetItemHeight(int index) const noexcept { return static_cast<int>(Send(LB_GETITEMHEIGHT, index)); }
  int SetItemHeight(int index, int height) const noexcept {
    return static_cast<int>(Send(LB_SETITEMHEIGHT, index, MAKELPARAM(height, 0)));
  }
  [[nodiscard]] int GetTopIndex() const noexcept { return static_cast<int>(Send(LB_GETTOPINDEX)); }
  void SetHorizontalExtent(int pixels) const noexcept { Send(LB_SETHORIZONTALEXTENT, pixels); }
};

class Edit : public Control {
 public:
  void SetReadOnly(bool readOnly) const noexcept { Send(EM_SETREADONLY, readOnly ? TRUE : FALSE); }
};

// Carries one direction of a dialog's data exchange.
struct DataExchange {
  HWND dialog;
  bool saveAndValidate;  // true: controls to members; false: members to controls
  ControlHost* controls = nullptr;  // where DDX_Control attaches; null: attached, not reflected
};
// DDX_Control: data exchange of a control: attaches the control object to the dialog's item id
// (once; through the dialog's host when there is one).
void DDX_Control(DataExchange& dx, int id, Control& control);
// DDX_Text: data exchange of a text: the item's text into value when saving, else value into
// the item.
void DDX_Text(DataExchange& dx, int id, std::wstring& value);

// A dialog built from a template, run modally. All of its messages pass through
// OnMessage, which derived dialogs override in place of a message map.
class Dialog : public Window {
 public:
  explicit Dialog(UINT templateId, HWND parent = nullptr) noexcept;
  ~Dialog() override = default;

  INT_PTR DoModal();
  void EndDialog(INT_PTR result) const noexcept;
  bool UpdateData(bool saveAndValidate = true);
  [[nodiscard]] HWND GetDlgItem(int id) const noexcept { return ::GetDlgItem(hwnd_, id); }
  [[nodiscard]] std::wstring RuntimeClassName() const override { return L"CDialog"; }

 protected:
  // Runs DoDataExchange towards the controls; TRUE lets the system set the focus.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  virtual void OnOK();      // Enter, or the button with id IDOK: ends the dialog
  virtual void OnCancel();  // Escape, the close button, IDCANCEL: ends the dialog
  // WM_COMMAND other than IDOK / IDCANCEL; true when handled.
  virtual bool OnCommand(WORD id, WORD code, HWND control);
  // Every message passes here first. Return true when handled (result is the answer);
  // false hands it on to the standard processing: OnInitDialog, OnCommand, reflection,
  // then the system's default.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);

 private:
  static INT_PTR CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  bool Dispatch(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);

  UINT template_;
  HWND parent_;
  ControlHost controls_;
};

}  // namespace win
