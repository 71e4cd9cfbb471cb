/*
 * Checks who hears a notice, by key and when a listener changes the list while the notice is under
 * way. Removing and clearing take effect at once, an added listener waits for the next notice, and
 * destroying the list does not cut the notice short. The listeners run inside notify() itself, so
 * their changes really do fall in the middle of it.
 */
#include "common/listeners.h"

#include <QTest>

#include <optional>

using namespace zentrova;

// Listeners by key, as the broadcast connection and a channel's handlers use them.
class TestListeners : public QObject {
    Q_OBJECT

private slots:
    void onlyTheKeyHears_data();
    void onlyTheKeyHears();
    void removedMeanwhileIsNotCalled();
    void clearedMeanwhileEndsTheNotice();
    void ownerDestroyedMeanwhile();
    void addedMeanwhileHearsTheNextNotice();
};

namespace {

using Keyed = KeyedListeners<QString, int>;
// notify() hands each listener's call to this function, which runs it on the spot.
const auto direct = [](const auto &call) { call(); };

} // namespace

void TestListeners::onlyTheKeyHears_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("a") << "a" << QStringList{"a1:7", "a2:7"};
    QTest::newRow("b") << "b" << QStringList{"b1:7"};
    QTest::newRow("no listener") << "c" << QStringList{};
}

void TestListeners::onlyTheKeyHears() {
    QFETCH(QString, key);
    QFETCH(QStringList, heard);
    Keyed listeners;
    QStringList log;
    // The first letter is the key. With b1 added between a1 and a2, the row for "a" also shows
    // that the order of adding is kept.
    for (const QString name : {"a1", "b1", "a2"}) {
        listeners.add(name.left(1),
                      [&log, name](int value) { log << name + ':' + QString::number(value); });
    }
    listeners.notify(key, direct, 7);
    QCOMPARE(log, heard);
    QCOMPARE(listeners.count(), 3);
}

void TestListeners::removedMeanwhileIsNotCalled() {
    Keyed listeners;
    QStringList log;
    // Captured by reference, as the id is known only once the second listener is added; it must be
    // set before notify() runs.
    Keyed::Id second = 0;
    listeners.add("k", [&](int) {
        log << "first";
        QVERIFY(listeners.remove(second));
    });
    second = listeners.add("k", [&](int) { log << "second"; });
    listeners.add("k", [&](int) { log << "third"; });
    listeners.notify("k", direct, 0);
    QCOMPARE(log, (QStringList{"first", "third"}));
    // An id already removed is reported as not found.
    QVERIFY(!listeners.remove(second));
    QCOMPARE(listeners.count(), 2);
}

void TestListeners::clearedMeanwhileEndsTheNotice() {
    Keyed listeners;
    QStringList log;
    listeners.add("k", [&](int) {
        log << "first";
        // This drops the running listener as well, so none is left to count afterwards.
        listeners.clear();
    });
    listeners.add("k", [&](int) { log << "second"; });
    listeners.notify("k", direct, 0);
    QCOMPARE(log, QStringList{"first"});
    QCOMPARE(listeners.count(), 0);
}

void TestListeners::ownerDestroyedMeanwhile() {
    // Destroyed without clearing: the notice under way ends as it began.
    std::optional<Listeners<int>> owner(std::in_place);
    QStringList log;
    owner->add([&](int) {
        log << "first";
        // The list is destroyed while its own notify() is still on the stack, so the rest of the
        // notice must not rely on the list's members. Unlike after clear(), the second listener is
        // still called.
        owner.reset();
    });
    owner->add([&](int) { log << "second"; });
    owner->notify(direct, 0);
    QCOMPARE(log, (QStringList{"first", "second"}));
}

void TestListeners::addedMeanwhileHearsTheNextNotice() {
    Listeners<int> listeners;
    QList<int> heard;
    listeners.add([&](int value) {
        heard << value;
        // Adds on the first notice only; otherwise the second notice would add another listener.
        if (value == 1)
            listeners.add([&](int later) { heard << 10 * later; });
    });
    listeners.notify(direct, 1);
    QCOMPARE(heard, QList<int>{1});
    listeners.notify(direct, 2);
    // The new listener comes after the old one: 2, then 10 * 2.
    QCOMPARE(heard, (QList<int>{1, 2, 20}));
}

QTEST_APPLESS_MAIN(TestListeners)
#include "tst_listeners.moc"
