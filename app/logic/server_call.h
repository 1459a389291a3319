#pragma once
// One server call made for a state holder, with the failure handling every holder shares: a
// server failure becomes its code in the holder's state; any other failure shows as
// "device_error" (the screen stays usable and says so) and still reaches the caller.
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "data/remote/api_exception.h"
#include "logic/state_holder.h"

namespace kestrava {

struct ServerCallOutcome {
  std::optional<QString> error;                 // the server's code, or "device_error"; none on success
  std::shared_ptr<const ApiException> refusal;  // the server's failure, with its own type
  std::exception_ptr deviceFailure;             // a failure that was not the server's

  bool ok() const { return !error; }

  // Shows the outcome through `show` unless the holder was closed meanwhile (its screen went),
  // then rethrows a failure that was not the server's.
  template <class Show>
  void settle(const StateHolderBase& holder, Show&& show) const {
    if (!holder.isClosed()) std::forward<Show>(show)();
    if (deviceFailure) std::rethrow_exception(deviceFailure);
  }
};

// Awaits `call` (a callable answering a QCoro::Task<>) and catches what it throws into the outcome;
// exceptions not derived from std::exception pass through.
template <class Call>
QCoro::Task<ServerCallOutcome> callServer(Call call) {
  ServerCallOutcome out;
  try {
    co_await call();
  } catch (const ApiException& e) {
    out.error = e.code();
    out.refusal = e.clone();
  } catch (const std::exception&) {
    out.error = QStringLiteral("device_error");
    out.deviceFailure = std::current_exception();
  }
  co_return out;
}

}  // namespace kestrava
