#include "UntCharset.h"
