// libFuzzer target over the stand-in service's body and query readers: any bytes must give a
// request or a 400 error code, never a crash, hang or undefined behaviour.
#include <QUrlQuery>

#include <cstddef>
#include <cstdint>

#include "requests.h"

using namespace kestrava::service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto check = [](const auto& parsed) {
    // A refusal always names its code.
    if (!parsed.ok() && parsed.error.code.isEmpty()) __builtin_trap();
  };
  check(parseObject(body));
  check(parseCodeRequest(body));
  check(parseVerifyRequest(body));
  check(parseRefreshRequest(body));
  check(parseDeleteAccountRequest(body));
  check(parseCreateShopRequest(body));
  check(parseSelectShopRequest(body));
  check(parseInviteRequest(body));
  check(parsePushRequest(body));
  check(parsePullQuery(QUrlQuery(QString::fromUtf8(body))));
  return 0;
}
