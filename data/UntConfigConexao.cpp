#include "UntConfigConexao.h"
