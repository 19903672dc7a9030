#pragma once

#include <QString>

// The system's own text for errorNumber (an errno value), as strerror gives it in the user's
// locale. Costs one strerror call.
QString SystemErrorText(int errorNumber);
