/*
 * Holds the program-wide file list and the edge block that is allocated on first write; until
 * then, reads come from one shared all-zero record.
 */
#include "core/ImageUnitCells.h"

std::vector<ImageUnitCells> g_vecFileList;

namespace {
const EdgeAdjustRecord kZeroEdges{};
}

EdgeRecordBlock::EdgeRecordBlock(const EdgeRecordBlock& other)
    : m_block(other.m_block ? std::make_unique<EdgeAdjustRecord>(*other.m_block) : nullptr) {}

EdgeRecordBlock& EdgeRecordBlock::operator=(const EdgeRecordBlock& other) {
    if (this == &other) return *this;
    // An empty source frees the block, so zeros take no memory again.
    if (!other.m_block)
        m_block.reset();
    else
        Edit() = *other.m_block;
    return *this;
}

EdgeRecordBlock& EdgeRecordBlock::operator=(const EdgeAdjustRecord& record) {
    // A record that is this object's own block needs no copying.
    if (&record != m_block.get()) Edit() = record;
    return *this;
}

const EdgeAdjustRecord& EdgeRecordBlock::Get() const { return m_block ? *m_block : kZeroEdges; }

// New blocks are value-initialised, so a partial write leaves the remaining bytes zero.
EdgeAdjustRecord& EdgeRecordBlock::Edit() {
    if (!m_block) m_block = std::make_unique<EdgeAdjustRecord>();
    return *m_block;
}
