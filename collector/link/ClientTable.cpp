/*
 * Hands out and frees slots of the fixed table that the TCP listener uses to match socket handles
 * to their connections. connect reuses the lowest free slot up to the high-water index before
 * raising it; disconnect and connectionsFor search only up to that index, and clear resets the
 * slots and the index together.
 */
#include "ClientTable.h"

std::optional<int> ClientTable::connect(qintptr handle, QTcpSocket *connection)
{
    int index = -1;
    // The high-water slot itself is included, so after construction or clear slot 0 is the first
    // one tried.
    for (int i = 0; i <= m_highWater; ++i) {
        if (!m_slots[static_cast<size_t>(i)].inUse) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        // Example: with slots 0 to 10 all in use the index is 10, and 10 + 1 >= 11, so no slot is
        // given.
        if (m_highWater + 1 >= kSlots)
            return std::nullopt;
        index = ++m_highWater;
    }
    Slot &s = m_slots[static_cast<size_t>(index)];
    s.handle = handle;
    s.connection = connection;
    s.inUse = true;
    return index;
}

std::optional<int> ClientTable::disconnect(qintptr handle)
{
    for (int i = 0; i <= m_highWater; ++i) {
        Slot &s = m_slots[static_cast<size_t>(i)];
        if (s.handle == handle) {
            s.handle = 0;
            s.inUse = false;
            s.connection = nullptr;
            return i;
        }
    }
    return std::nullopt;
}

QList<QTcpSocket *> ClientTable::connectionsFor(qintptr handle) const
{
    QList<QTcpSocket *> found;
    for (int i = 0; i <= m_highWater; ++i) {
        const Slot &s = m_slots[static_cast<size_t>(i)];
        if (s.handle == handle && s.connection)
            found.append(s.connection.data());
    }
    return found;
}

int ClientTable::inUseCount() const
{
    int n = 0;
    for (const Slot &s : m_slots)
        n += s.inUse ? 1 : 0;
    return n;
}

void ClientTable::clear()
{
    m_slots = {};
    m_highWater = 0;
}
