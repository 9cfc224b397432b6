#include "QxSecAuth/NotAuthorizedException.h"

namespace QxSecAuth {

// Out of line so that the class's type information lives in this library.
NotAuthorizedException::~NotAuthorizedException() = default;

}  // namespace QxSecAuth
