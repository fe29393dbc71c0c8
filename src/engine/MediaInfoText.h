// The short English texts of the media information: the Format family writes the file
// information and overlay texts, the Describe family the audio details of the track
// list. Plain functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string>

std::wstring JoinWithMiddleDot(const std::wstring& first, const std::wstring& second);
std::wstring FormatBitrate(std::uint32_t bitsPerSecond);
std::wstring FormatChannels(std::uint32_t channels);
// "%u kHz" for whole kilohertz, else "%.1f kHz"; empty for 0.
std::wstring FormatSampleRate(std::uint32_t rate);
std::wstring FormatAudioSummary(const std::wstring& codec, std::uint32_t channels, std::uint32_t rate,
                                std::uint32_t bitsPerSecond);
std::wstring FormatVideoSummary(const std::wstring& codec, std::uint32_t width, std::uint32_t height,
                                std::uint32_t bitsPerSecond);
std::wstring FormatResolution(std::uint32_t width, std::uint32_t height);
std::wstring FormatDecimal2(double value);
std::wstring DescribeChannelLayout(std::uint32_t channels);
std::wstring DescribeSampleRate(std::uint32_t rate);
std::wstring DescribeAudioCodec(std::uint32_t fourcc);
// The four bytes of `fourcc`, lowest first, as text; empty when one is not printable.
std::wstring FourccText(std::uint32_t fourcc);
