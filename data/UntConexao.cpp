#include "UntConexao.h"
