#pragma once
#include "gateway/assemble.h"
namespace colljac {
using HostCalls = FunctionArguments;
}
