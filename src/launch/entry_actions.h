// What the lists' own menu items ask of the shell for an entry: run it as administrator, show
// it (or a shortcut's target) selected in its folder. Planned without a window; run on a
// thread of their own, so that an elevation prompt or a slow folder window never holds up the
// dialog.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launch/shortcut.h"
#include "util/worker_thread.h"

enum class EntryAction {
  kRunAsAdministrator,
  kOpenLocation,        // the folder that holds the entry, the entry selected
  kOpenTargetLocation,  // the same for a shortcut's target
};

// One request to the shell, or the file it would need and which is missing.
struct ShellRequest {
  enum class Kind {
    kNothing,       // the entry offers no such action
    kRun,           // ShellExecuteEx with the verb, file, parameters, folder and show mode
    kShowInFolder,  // the folder of file opened with file selected
    kNotFound,      // file does not exist: told, nothing started
  };
  Kind kind = Kind::kNothing;
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  std::wstring directory;
  int show = SW_SHOWNORMAL;
  bool operator==(const ShellRequest&) const = default;
};

// Which of the actions an entry offers: running as administrator only for a file, the
// target's folder only for a shortcut.
struct EntryActions {
  bool runAsAdministrator = false;
  bool openLocation = false;
  bool openTargetLocation = false;
  bool operator==(const EntryActions&) const = default;
};
[[nodiscard]] EntryActions ActionsFor(const std::wstring& path);

using ShortcutReader = std::function<std::optional<ShortcutTarget>(const std::wstring& lnk)>;
using ExistsTest = std::function<bool(const std::wstring& path)>;

// The request an action makes for the entry at path. A shortcut run as administrator runs
// its target with the link's arguments, folder and show mode (the shell offers no elevated
// verb on the link file everywhere). reader and exists default to the disk's.
[[nodiscard]] ShellRequest PlanEntryAction(EntryAction action, const std::wstring& path,
                                           const ShortcutReader& reader = {}, const ExistsTest& exists = {});

// The text a failure is told in, as the simple runner tells a failed opening: what the code
// means, then the Operation, File and Paramaters lines.
[[nodiscard]] std::wstring ShellFailureText(INT_PTR code, const std::wstring& verb, const std::wstring& file,
                                            const std::wstring& parameters);

struct ShellOutcome {
  enum class Result { kDone, kCancelled, kFailed };
  Result result = Result::kDone;
  std::wstring message;  // kFailed: what the user is told
};

// Carries a request out, blocking until the shell has taken it; COM must be initialised on
// the calling thread. The shell calls are virtual so that tests see what would be asked.
class EntryLauncher {
 public:
  virtual ~EntryLauncher() = default;
  [[nodiscard]] ShellOutcome Run(const ShellRequest& request, HWND owner);

 protected:
  // ShellExecuteExW; on failure LastError tells why.
  virtual bool CallShellExecuteEx(SHELLEXECUTEINFOW& info);
  virtual DWORD LastError();
  // Opens the folder of the item with the item selected.
  virtual HRESULT CallOpenFolderAndSelect(const std::wstring& path);
};

// Runs requests behind the window, one thread each. A failure comes back to `window` as
// `message` with an owned ShellOutcome* in the LPARAM (TakeOutcome); a success or a cancel
// sends nothing. After Stop, or once the runner is gone, nothing is posted any more; Stop waits
// for the requests still running up to kCloseBoundMs in all, then leaves them to end alone.
class ShellRequestRunner {
 public:
  ShellRequestRunner() = default;
  ~ShellRequestRunner();
  ShellRequestRunner(const ShellRequestRunner&) = delete;
  ShellRequestRunner& operator=(const ShellRequestRunner&) = delete;

  // The launcher runs on the request's thread; empty: the shell's.
  using LauncherFactory = std::function<std::unique_ptr<EntryLauncher>()>;
  void SetLauncherFactory(LauncherFactory factory) { factory_ = std::move(factory); }

  // False when no thread could be started (the failure is then traced).
  bool Start(const ShellRequest& request, HWND window, UINT message);
  void Stop();
  static constexpr DWORD kCloseBoundMs = 1000;
  [[nodiscard]] static std::unique_ptr<ShellOutcome> TakeOutcome(LPARAM lp) {
    return std::unique_ptr<ShellOutcome>(reinterpret_cast<ShellOutcome*>(lp));
  }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::vector<std::unique_ptr<WorkerThread>> threads_;
  LauncherFactory factory_;
};
