#include "UntConsulta.h"
