// The host layer throws the core's error type (core/error.h).
#pragma once

#include "core/error.h"
