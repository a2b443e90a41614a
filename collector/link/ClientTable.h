#pragma once

#include <QPointer>
#include <QTcpSocket>

#include <array>
#include <optional>

// The TCP listener's client table: 11 slots and a high-water index such that slots 0 to the
// high-water index are the ones ever used. A connection takes the first free slot among
// those, or the next slot above them; the high-water index never decreases.
class ClientTable
{
public:
    static constexpr int kSlots = 11;

    struct Slot
    {
        qintptr handle = 0;              // the socket handle; 0 after disconnection
        QPointer<QTcpSocket> connection; // where acknowledgements go (the listener owns it)
        bool inUse = false;
    };

    // Fills a slot for a new connection; nothing when all 11 are in use.
    std::optional<int> connect(qintptr handle, QTcpSocket *connection);
    // Frees the first slot holding handle; nothing when no slot holds it.
    std::optional<int> disconnect(qintptr handle);
    // The connections of the slots 0 to the high-water index that hold handle.
    QList<QTcpSocket *> connectionsFor(qintptr handle) const;

    int highWater() const { return m_highWater; }
    const Slot &slot(int index) const { return m_slots.at(static_cast<size_t>(index)); }
    int inUseCount() const;
    void clear();

private:
    std::array<Slot, kSlots> m_slots;
    int m_highWater = 0;
};
