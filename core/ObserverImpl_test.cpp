// Skin-change notifications between observers and receivers.
#include "core/ObserverImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Observer = ObserverImpl<int, SkinChangedParam>;
using Receiver = ReceiverImpl<int, SkinChangedParam>;

// A receiver that records what it is sent. Receive returns answer and Respond ten times that, so a
// result shows both which receiver spoke last and by which route it was called.
struct Window : Receiver {
    explicit Window(int answer, std::vector<std::string>* calls = nullptr) : answer(answer), calls(calls) {}
    int Receive(SkinChangedParam p) override {
        received.push_back(p);
        if (calls) calls->push_back("receive " + std::to_string(answer));
        if (onReceive) onReceive();
        return answer;
    }
    int Respond(SkinChangedParam p) override {
        responded.push_back(p);
        return answer * 10;
    }
    int answer;
    std::vector<std::string>* calls;
    std::vector<SkinChangedParam> received, responded;
    // Runs inside Receive, which lets a test change the set of receivers in the middle of a
    // broadcast.
    std::function<void()> onReceive;
};

TEST(ObserverImpl, ReceiversHearInJoiningOrderUntilTheyLeave) {
    Observer observer;
    EXPECT_EQ(observer.Broadcast(SkinChangedParam{}), 0);  // nobody listens
    std::vector<std::string> calls;
    Window a(1, &calls), b(2, &calls);
    observer.AddReceiver(&a);
    observer.AddReceiver(&b);
    observer.AddReceiver(&a);  // once only
    EXPECT_EQ(observer.ReceiverCount(), 2u);
    EXPECT_EQ(a.ObserverCount(), 1u);

    // Both are called, but only the last answer is returned: a gives 1, then b overwrites it with
    // 2.
    EXPECT_EQ(observer.Broadcast(SkinChangedParam{true, 0xFF2F7CF6, ""}), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"receive 1", "receive 2"}));
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_TRUE(b.received[0].bColor);
    EXPECT_EQ(b.received[0].bkcolor, 0xFF2F7CF6u);
    EXPECT_EQ(observer.Notify(SkinChangedParam{false, 0, "bk.png"}), 20);
    ASSERT_EQ(a.responded.size(), 1u);
    EXPECT_EQ(a.responded[0].bgimage, "bk.png");

    // Leaving from the receiver's side also erases the observer's entry, through RemoveReceiver.
    b.RemoveObserver();
    EXPECT_EQ(observer.ReceiverCount(), 1u);
    EXPECT_EQ(observer.Broadcast(SkinChangedParam{}), 1);
    EXPECT_EQ(b.received.size(), 1u);
}

TEST(ObserverImpl, EitherSideMayEndFirst) {
    auto observer = std::make_unique<Observer>();
    {
        // Its destructor runs at the closing brace and takes it out of the observer.
        Window gone(1);
        observer->AddReceiver(&gone);
    }
    EXPECT_EQ(observer->ReceiverCount(), 0u);  // a closed window is not called

    Window stays(3);
    observer->AddReceiver(&stays);
    observer.reset();
    EXPECT_EQ(stays.ObserverCount(), 0u);  // and its end touches no freed observer

    // A receiver removed while the others are told is not called.
    Observer o;
    Window first(1), second(2);
    // CallAll walks a copy of the map but looks each number up in the live one. While first
    // (number 0) is called, second's entry (number 1) is erased, so the lookup fails, second is
    // skipped and the result stays 1.
    first.onReceive = [&] { second.RemoveObserver(); };
    o.AddReceiver(&first);
    o.AddReceiver(&second);
    EXPECT_EQ(o.Broadcast(SkinChangedParam{}), 1);
    EXPECT_TRUE(second.received.empty());
}

TEST(ObserverImpl, TheProcessWideObserverIsOne) {
    Window w(7);
    Observer::Subscribe(&w);
    EXPECT_EQ(&Observer::GetInstance(), &Observer::GetInstance());
    EXPECT_EQ(Observer::GetInstance().Broadcast(SkinChangedParam{}), 7);
    // The instance outlives every test, so a receiver left in it would be counted and called by
    // later ones.
    w.RemoveObserver();
    EXPECT_EQ(Observer::GetInstance().ReceiverCount(), 0u);
}

}  // namespace
