// A tool that lists identification strings carries one, so that running it
// on itself tells which version this is. `used` keeps the string through
// optimisation; stripping removes symbols, not data.
#define IDSCAN_STRINGIFY(x) #x
#define IDSCAN_STRING(x) IDSCAN_STRINGIFY(x)

__attribute__((used)) static const char kIdent[] =
    "@(#)idscan " IDSCAN_STRING(IDSCAN_VERSION);
