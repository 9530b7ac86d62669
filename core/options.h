#pragma once
#include "core/host_calls.h"
#include "gateway/options.h"
