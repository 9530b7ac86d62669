// Eigen's product kernels and blocked reflections as the Floquet code uses
// them (core/eigen_instances.h): instantiated here alone.
#define COLLJAC_EIGEN_KERNELS template
#include "core/eigen_instances.h"
