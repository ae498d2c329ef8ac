// The decoders' common face: IUnknown for IMoxDecoder and velmidi's report,
// which only the decoder that Open handed out answers.
#include <algorithm>
#include <cstring>

#include "renderer/renderer.h"

namespace velmidi::renderer {

DecoderBase::~DecoderBase()
{
    delete report_;
}

mox::MoxStatus DecoderBase::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    if (out != nullptr && iid != nullptr && report_ != nullptr &&
        mox::SameGuid(*iid, mox::kIidIVelmidiDecoderReport)) {
        *out = static_cast<mox::IVelmidiDecoderReport*>(this);
        AddRef();
        return mox::S_OK;
    }
    if (out != nullptr && iid != nullptr && mox::SameGuid(*iid, mox::kIidIVelmidiExactSeek)) {
        *out = static_cast<mox::IVelmidiExactSeek*>(this);
        AddRef();
        return mox::S_OK;
    }
    return ZuMoxUnknownImpl::QueryInterface(iid, out);
}

mox::MoxStatus DecoderBase::GetReport(mox::DecoderReport* out, mox::CutRecord* cuts,
                                      std::int32_t capacity) noexcept
{
    if (out == nullptr || out->size < sizeof(std::uint32_t) || report_ == nullptr) return mox::E_INVALIDARG;
    // A host built against a shorter record gets what it knows of, never more.
    const std::uint32_t size = out->size;
    std::memcpy(out, &report_->report, std::min<std::size_t>(size, sizeof report_->report));
    out->size = size;
    const std::int32_t kept = std::min(std::max(report_->report.song.cutCount, 0), std::max(capacity, 0));
    if (cuts != nullptr && kept > 0) std::memcpy(cuts, report_->cuts, std::size_t(kept) * sizeof *cuts);
    return mox::S_OK;
}

}  // namespace velmidi::renderer
