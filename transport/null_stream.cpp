/*
 * Defines the discarding stream every Interface logs to by default.
 */
#include "transport/null_stream.h"

NullStream nullLogStream;
