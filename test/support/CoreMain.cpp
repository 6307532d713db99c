#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the logic libraries run inside a core application, so queued and
// blocking hand-overs between threads have an event loop to land in.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
