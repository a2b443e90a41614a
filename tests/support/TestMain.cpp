// The main of every GoogleTest executable: the same environment whether a test runs under
// ctest or by hand.

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Posting a call may set the computer's clock from the database server's; never in tests.
    qputenv("MORVATH_NO_CLOCK_SET", QByteArrayLiteral("1"));
    // Windows under test need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
