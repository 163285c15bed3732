// SPDX-License-Identifier: MIT
// The token bucket songdl's --limit-rate shares among the running tracks: what it grants
// over time, after an idle time, and to readers waiting at once.
#include "base/rate_limit.h"

#include <QElapsedTimer>
#include <QTest>

using service::RateLimit;

class RateLimitTest : public QObject {
    Q_OBJECT

private slots:
    // Idle refills with nobody waiting go on quietly, and a long idle time leaves no more
    // than a quarter second of the rate to take at once.
    void idleFillsNoMoreThanABurst()
    {
        RateLimit limit(100'000);
        QCOMPARE(limit.take(1), qint64(0));  // empty at first; the refills start
        QTest::qWait(600);
        QCOMPARE(limit.take(1'000'000), qint64(25'000));
        QVERIFY(limit.take(1'000'000) < 1'000);  // what a millisecond or so brings
    }

    // A reader that takes at every refill gets the rate, within a tenth, over a second.
    void keepsTheRate()
    {
        RateLimit limit(200'000);
        qint64 taken = 0;
        QObject reader;
        std::function<void()> read = [&] {
            taken += limit.take(1'000'000);
            limit.callAtRefill(&reader, read);
        };
        QTest::qWait(300);  // the bucket full: a quarter second at once
        QElapsedTimer clock;
        clock.start();
        read();
        QTest::qWait(1'000);
        const double expected = 200'000.0 * double(clock.elapsed()) / 1000 + 50'000;
        QVERIFY2(std::abs(double(taken) - expected) < expected / 10, qPrintable(QString::number(taken)));
    }

    // Readers waiting at one refill take equal parts of it, whoever waited first.
    void waitingReadersShare()
    {
        RateLimit limit(400'000);
        QObject first;
        QObject second;
        std::array<qint64, 2> taken{};
        std::function<void()> readFirst = [&] {
            taken[0] += limit.take(1'000'000);
            limit.callAtRefill(&first, readFirst);
        };
        std::function<void()> readSecond = [&] {
            taken[1] += limit.take(1'000'000);
            limit.callAtRefill(&second, readSecond);
        };
        limit.take(1'000'000);  // empty
        limit.callAtRefill(&first, readFirst);
        limit.callAtRefill(&second, readSecond);
        QTest::qWait(1'000);
        QVERIFY(taken[0] > 100'000 && taken[1] > 100'000);
        QVERIFY2(std::abs(taken[0] - taken[1]) < (taken[0] + taken[1]) / 10,
                 qPrintable(QStringLiteral("%1 %2").arg(taken[0]).arg(taken[1])));
    }

    // A reader gone before the refill is not called.
    void goneReaderIsNotCalled()
    {
        RateLimit limit(1'000);
        bool called = false;
        {
            QObject reader;
            limit.callAtRefill(&reader, [&called] { called = true; });
        }
        QTest::qWait(200);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(RateLimitTest)
#include "test_rate_limit.moc"
