#pragma once
// Assigns a value to itself through a second name, the way aliasing code
// does, so that the handles' self-assignment can be tested without the
// compiler taking the plain "x = x" for a slip.

namespace QxTest {

template <class T>
void AssignToItself(T& value) {
    const T& same = value;
    value = same;
}

}  // namespace QxTest
