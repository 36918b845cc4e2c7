// Fixture: including a lower layer is fine.
#include "core/model/Types.h"
