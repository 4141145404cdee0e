// The message of the host exception a call raises, or "no error", so that a test states the
// error it expects in one comparison.
#pragma once

#include "host/sysutils/Exceptions.h"

#include <functional>
#include <string>

inline std::string ErrorOf(const std::function<void()>& F) {
    try {
        F();
    } catch (const host::Exception& E) {
        return E.Message();
    }
    return "no error";
}
