// Fixture: a model file that reaches up into the formula engine.
#include "core/formula/Formula.Parser.h"
