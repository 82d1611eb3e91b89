#pragma once
// Notifications from one observer to the receivers that joined it (the
// skin-change broadcast of the program's windows). User-interface thread only.
// Either side may go first: a receiver leaves every observer it joined when
// it ends, an observer ends its receivers' records of it.
#include "platform/win/WinTypes.h"

#include <map>
#include <string>

// One skin change: a plain background colour (use-colour flag set) or a
// background picture.
struct SkinChangedParam {
    bool bColor = false;
    DWORD bkcolor = 0;
    std::string bgimage;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl;

template <typename ReturnT, typename ParamT>
class ObserverImpl {
public:
    using Receiver = ReceiverImpl<ReturnT, ParamT>;

    ObserverImpl() = default;
    ObserverImpl(const ObserverImpl&) = delete;
    ObserverImpl& operator=(const ObserverImpl&) = delete;

    // Under the next number; the receiver records this observer.
    virtual void AddReceiver(Receiver* receiver) {
        if (!receiver || Holds(receiver)) return;
        m_receivers[m_nCount++] = receiver;
        receiver->AddObserver(this);
    }
    virtual void RemoveReceiver(Receiver* receiver) {
        for (auto it = m_receivers.begin(); it != m_receivers.end();)
            it = it->second == receiver ? m_receivers.erase(it) : std::next(it);
    }
    // Every receiver's Receive / Respond with a copy of param, in joining
    // order; the last one's answer (ReturnT{} without receivers). A receiver
    // that leaves meanwhile is not called any more.
    virtual ReturnT Broadcast(ParamT param) { return CallAll(param, &Receiver::Receive); }
    virtual ReturnT Notify(ParamT param) { return CallAll(param, &Receiver::Respond); }

    virtual ~ObserverImpl() {
        for (auto& [number, receiver] : m_receivers) receiver->ForgetObserver(this);
    }

    // The process-wide observer: made on first use, never freed.
    static ObserverImpl& GetInstance() {
        static ObserverImpl* instance = new ObserverImpl;
        return *instance;
    }
    // A receiver joins the process-wide observer.
    static void Subscribe(Receiver* receiver) { GetInstance().AddReceiver(receiver); }

    std::size_t ReceiverCount() const { return m_receivers.size(); }

private:
    bool Holds(const Receiver* receiver) const {
        for (const auto& [number, r] : m_receivers)
            if (r == receiver) return true;
        return false;
    }
    ReturnT CallAll(const ParamT& param, ReturnT (Receiver::*call)(ParamT)) {
        ReturnT result{};
        const auto receivers = m_receivers;
        for (const auto& [number, receiver] : receivers)
            if (m_receivers.count(number) && m_receivers[number] == receiver) result = (receiver->*call)(param);
        return result;
    }

    std::map<int, Receiver*> m_receivers;
    int m_nCount = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl {
public:
    using Observer = ObserverImpl<ReturnT, ParamT>;

    ReceiverImpl() = default;
    ReceiverImpl(const ReceiverImpl&) = delete;
    ReceiverImpl& operator=(const ReceiverImpl&) = delete;
    virtual ~ReceiverImpl() { RemoveObserver(); }

    // Under the next number (the observer's AddReceiver calls it).
    virtual void AddObserver(Observer* observer) {
        for (const auto& [number, o] : m_observers)
            if (o == observer) return;
        m_observers[m_nCount++] = observer;
    }
    // Leaves every observer it joined.
    virtual void RemoveObserver() {
        const auto observers = m_observers;
        m_observers.clear();
        for (const auto& [number, observer] : observers) observer->RemoveReceiver(this);
    }
    virtual ReturnT Receive(ParamT) { return ReturnT{}; }
    virtual ReturnT Respond(ParamT) { return ReturnT{}; }

    std::size_t ObserverCount() const { return m_observers.size(); }

private:
    friend class ObserverImpl<ReturnT, ParamT>;
    void ForgetObserver(Observer* observer) {
        for (auto it = m_observers.begin(); it != m_observers.end();)
            it = it->second == observer ? m_observers.erase(it) : std::next(it);
    }

    std::map<int, Observer*> m_observers;
    int m_nCount = 0;
};
