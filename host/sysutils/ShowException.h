// The application's exception display: where an error goes that no caller can receive, such
// as one raised by an event handler that runs inside a destructor. An application installs
// its own display; without one the message is written to standard error.
#pragma once

#include <exception>
#include <functional>

namespace host {

using TExceptionDisplay = std::function<void(const std::exception& E)>;

// Returns the display that was installed before; an empty one restores the default.
TExceptionDisplay SetExceptionDisplay(TExceptionDisplay Display);
// Never throws: a display that fails is ignored.
void ShowException(const std::exception& E) noexcept;

}  // namespace host
