// Keeps the library non-empty while it is being built up.
namespace QxConf { const char* LibraryBuildName() { return "qxconf"; } }
