#include "launch/entry_actions.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <exception>
#include <utility>

#include "diag/trace.h"
#include "launch/shell_texts.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/system.h"
#include "win/handles.h"
#include "win/seams.h"

namespace {

bool EndsInSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// A folder entry ends in a separator; the shell names the folder itself without it, but a
// drive's root keeps it ("C:\").
std::wstring ItemName(std::wstring path) {
  while (path.size() > 3 && EndsInSeparator(path)) path.pop_back();
  return path;
}

ShellRequest NotFound(std::wstring verb, std::wstring file) {
  ShellRequest request;
  request.kind = ShellRequest::Kind::kNotFound;
  request.verb = std::move(verb);
  request.file = std::move(file);
  return request;
}

ShellRequest ShowInFolder(const std::wstring& path, const ExistsTest& exists) {
  std::wstring item = ItemName(path);
  if (item.empty() || !exists(item)) return NotFound(L"open", item);
  ShellRequest request;
  request.kind = ShellRequest::Kind::kShowInFolder;
  request.verb = L"open";
  request.file = std::move(item);
  return request;
}

}  // namespace

EntryActions ActionsFor(const std::wstring& path) {
  EntryActions actions;
  if (path.empty()) return actions;
  actions.openLocation = true;
  if (EndsInSeparator(path)) return actions;
  actions.runAsAdministrator = true;
  actions.openTargetLocation = IsShortcutPath(path);
  return actions;
}

ShellRequest PlanEntryAction(EntryAction action, const std::wstring& path, const ShortcutReader& reader,
                             const ExistsTest& exists) {
  const ShortcutReader read = reader ? reader : ShortcutReader(&ReadShortcut);
  const ExistsTest there = exists ? exists : ExistsTest([](const std::wstring& p) { return FileExists(p); });
  const EntryActions offered = ActionsFor(path);
  switch (action) {
    case EntryAction::kRunAsAdministrator: {
      if (!offered.runAsAdministrator) return {};
      ShellRequest request;
      request.kind = ShellRequest::Kind::kRun;
      request.verb = L"runas";
      if (!there(path)) return NotFound(request.verb, path);
      if (!IsShortcutPath(path)) {
        request.file = path;
        return request;
      }
      std::optional<ShortcutTarget> target = read(path);
      if (!target || target->path.empty()) return NotFound(request.verb, path);
      if (!there(target->path)) {
        ShellRequest missing = NotFound(request.verb, target->path);
        missing.parameters = target->arguments;
        return missing;
      }
      request.file = target->path;
      request.parameters = target->arguments;
      request.directory = target->directory;
      request.show = target->show;
      return request;
    }
    case EntryAction::kOpenLocation:
      if (!offered.openLocation) return {};
      return ShowInFolder(path, there);
    case EntryAction::kOpenTargetLocation: {
      if (!offered.openTargetLocation) return {};
      if (!there(path)) return NotFound(L"open", path);
      std::optional<ShortcutTarget> target = read(path);
      if (!target || target->path.empty()) return NotFound(L"open", path);
      return ShowInFolder(target->path, there);
    }
  }
  return {};
}

std::wstring ShellFailureText(INT_PTR code, const std::wstring& verb, const std::wstring& file,
                              const std::wstring& parameters) {
  std::wstring message;
  if (const wchar_t* text = ShellErrorText(code, ShellErrorTexts::kSimpleRunner))
    message = text;
  else
    message = L"Error\n" + file + L"\n" + parameters;
  message += L"\nOperation=\"" + verb + L"\"";
  message += L"\nFile=\"" + file + L"\"";
  message += L"\nParamaters=\"" + parameters + L"\"";
  return message;
}

// ---- EntryLauncher ----

bool EntryLauncher::CallShellExecuteEx(SHELLEXECUTEINFOW& info) { return ::ShellExecuteExW(&info) != FALSE; }

DWORD EntryLauncher::LastError() { return ::GetLastError(); }

HRESULT EntryLauncher::CallOpenFolderAndSelect(const std::wstring& path) {
  PIDLIST_ABSOLUTE item = nullptr;
  HRESULT hr = ::SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr);
  if (FAILED(hr)) return hr;
  hr = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ::CoTaskMemFree(item);
  return hr;
}

ShellOutcome EntryLauncher::Run(const ShellRequest& request, HWND owner) {
  using Kind = ShellRequest::Kind;
  using Result = ShellOutcome::Result;
  auto execute = [&](const std::wstring& verb, const std::wstring& file, const std::wstring& parameters,
                     const std::wstring& directory, int show) -> ShellOutcome {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The failure is told here, in the program's words: the shell shows no box of its own
    // (one shown from this thread would have no owner the user sees).
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = owner;
    info.lpVerb = verb.c_str();
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = show;
    if (CallShellExecuteEx(info)) return {};
    const DWORD error = LastError();
    if (error == ERROR_CANCELLED) return {Result::kCancelled, L""};
    INT_PTR code = reinterpret_cast<INT_PTR>(info.hInstApp);
    if (code > 32 || code < 0) code = error == ERROR_FILE_NOT_FOUND ? 2 : error == ERROR_PATH_NOT_FOUND ? 3 : 0;
    return {Result::kFailed, ShellFailureText(code, verb, file, parameters)};
  };
  switch (request.kind) {
    case Kind::kNothing: return {};
    case Kind::kNotFound:
      return {Result::kFailed, ShellFailureText(SE_ERR_FNF, request.verb, request.file, request.parameters)};
    case Kind::kRun:
      return execute(request.verb, request.file, request.parameters, request.directory, request.show);
    case Kind::kShowInFolder: {
      const HRESULT hr = CallOpenFolderAndSelect(request.file);
      if (SUCCEEDED(hr)) return {};
      if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {Result::kCancelled, L""};
      TraceLine(L"SHOpenFolderAndSelectItems " + request.file + L" failed (" + std::to_wstring(hr) +
                L"): explorer /select");
      // The Windows folder's own explorer, never one found on the search path.
      const std::wstring explorer =
          WithTrailingSeparator(GetSpecialFolder(CSIDL_WINDOWS), EmptyPath::kStaysEmpty, EndsIn::kBackslashOnly) +
          L"explorer.exe";
      return execute(L"open", explorer, L"/select,\"" + request.file + L"\"", L"", SW_SHOWNORMAL);
    }
  }
  return {};
}

// ---- ShellRequestRunner ----

// Shared by the runner and its threads; whichever leaves last frees it.
struct ShellRequestRunner::Shared {
  // Cleared at Stop: a failure is then traced instead of posted.
  std::atomic<bool> posting{true};
  // Cleared when Stop stopped waiting for a thread: the trace log's state may be gone by the
  // time that thread fails, so it keeps the failure to itself.
  std::atomic<bool> tracing{true};
};

ShellRequestRunner::~ShellRequestRunner() { Stop(); }

void ShellRequestRunner::Stop() {
  if (!shared_) return;
  shared_->posting = false;
  for (auto& thread : threads_) thread->RaiseStop();
  // One bound for all of them: the shell cannot be asked to give up a request it has taken.
  const uint64_t until = seams::TickCount() + kCloseBoundMs;
  bool allEnded = true;
  for (auto& thread : threads_) {
    const uint64_t now = seams::TickCount();
    allEnded = thread->StopWithin(static_cast<DWORD>(now < until ? until - now : 0)) && allEnded;
  }
  if (!allEnded) shared_->tracing = false;
  threads_.clear();
  shared_.reset();
}

bool ShellRequestRunner::Start(const ShellRequest& request, HWND window, UINT message) {
  if (!shared_) shared_ = std::make_shared<Shared>();
  // Threads whose request is done are joined here rather than kept until the close.
  std::erase_if(threads_, [](const std::unique_ptr<WorkerThread>& thread) {
    if (!thread->WaitEnded(0)) return false;
    thread->Stop();
    return true;
  });
  std::unique_ptr<EntryLauncher> launcher;
  try {
    launcher = factory_ ? factory_() : std::make_unique<EntryLauncher>();
  } catch (const std::exception&) {
    Trace(L"no launcher for the shell request for " + request.file);
    return false;
  }
  // The thread owns its request, its launcher and its share of the flags: the shell may keep
  // it past the dialog's end (an elevation prompt is answered when the user answers), and it
  // then posts nothing. A failure it throws is reported by the thread's edge.
  auto body = [shared = shared_, request, window, message,
               launcher = std::shared_ptr<EntryLauncher>(std::move(launcher))](const StopSignal&) {
    ShellOutcome outcome;
    {
      win::CoInit com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      outcome = launcher->Run(request, window);
    }
    if (outcome.result != ShellOutcome::Result::kFailed) return;
    if (!shared->posting) {
      if (shared->tracing) Trace(outcome.message);
      return;
    }
    auto owned = std::make_unique<ShellOutcome>(std::move(outcome));
    if (::PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(owned.get())))
      (void)owned.release();
    else
      Trace(owned->message);
  };
  auto thread = std::make_unique<WorkerThread>();
  if (!thread->Start(L"shell request for " + request.file, std::move(body), std::chrono::milliseconds(kCloseBoundMs)))
    return false;
  threads_.push_back(std::move(thread));
  return true;
}
