// A small stand-in for the test framework's header, enough for the mixer's
// test sources to build as a plain checker where the framework itself is not
// available (the Windows cross build): TEST cases registered at start-up,
// the EXPECT_ and ASSERT_ comparisons with streamed messages, and a main
// that runs every case and prints "N passed, M failed".
#pragma once

#include <math.h>

#include <sstream>
#include <string>

namespace check {

void add_case(const char* suite, const char* name, void (*run)());

// The text streamed after a failed comparison.
class Message {
public:
    template <typename T>
    Message& operator<<(const T& value) {
        text_ << value;
        return *this;
    }
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
};

// Records a failure of the running case when a message is assigned to it.
class Failure {
public:
    Failure(const char* file, int line, const char* what) : file_(file), line_(line), what_(what) {}
    void operator=(const Message& message) const;

private:
    const char* file_;
    int line_;
    const char* what_;
};

struct Registration {
    Registration(const char* suite, const char* name, void (*run)()) { add_case(suite, name, run); }
};

}  // namespace check

#define TEST(suite, name)                                                                   \
    static void suite##_##name##_case();                                                    \
    static const check::Registration suite##_##name##_registration(#suite, #name,           \
                                                                   suite##_##name##_case);  \
    static void suite##_##name##_case()

#define CHECK_EXPECT_(condition, text) \
    if (condition) {                   \
    } else                             \
        check::Failure(__FILE__, __LINE__, text) = check::Message()
#define CHECK_ASSERT_(condition, text) \
    if (condition) {                   \
    } else                             \
        return check::Failure(__FILE__, __LINE__, text) = check::Message()

#define EXPECT_TRUE(a) CHECK_EXPECT_(static_cast<bool>(a), #a)
#define EXPECT_EQ(a, b) CHECK_EXPECT_((a) == (b), #a " == " #b)
#define EXPECT_GE(a, b) CHECK_EXPECT_((a) >= (b), #a " >= " #b)
#define EXPECT_GT(a, b) CHECK_EXPECT_((a) > (b), #a " > " #b)
#define EXPECT_LE(a, b) CHECK_EXPECT_((a) <= (b), #a " <= " #b)
#define EXPECT_NEAR(a, b, d) CHECK_EXPECT_(fabs(double(a) - double(b)) <= double(d), #a " near " #b)
#define ASSERT_TRUE(a) CHECK_ASSERT_(static_cast<bool>(a), #a)
#define ASSERT_EQ(a, b) CHECK_ASSERT_((a) == (b), #a " == " #b)
#define ASSERT_NEAR(a, b, d) CHECK_ASSERT_(fabs(double(a) - double(b)) <= double(d), #a " near " #b)
