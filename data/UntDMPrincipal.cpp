#include "UntDMPrincipal.h"
