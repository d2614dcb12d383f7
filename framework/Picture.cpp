/*
 * Turns a PNG stored as an RCDATA resource into a TBitmap32. The resource bytes feed a WIC memory
 * stream, a PNG decoder reads frame 0, and a format converter yields 32bpp BGRA, which is copied
 * straight into a new bitmap and flattened on white. Every failed step throws with the resource's
 * label, the step's name and the HRESULT. The target is assigned only at the end.
 */
#include "framework/Picture.h"

#include <wincodec.h>

#include <limits>
#include <string>

#include "framework/Handles.h"
#include "framework/portable/Error.h"

namespace {

std::wstring ResourceLabel(const wchar_t* name)
{
    // Integer resource IDs are labelled with '#': MAKEINTRESOURCE(101) gives "#101".
    if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
    return name;
}

void Check(HRESULT hr, const wchar_t* name, const wchar_t* step)
{
    if (FAILED(hr)) {
        wchar_t code[16];
        ::wsprintfW(code, L"0x%08X", static_cast<unsigned>(hr));
        throw EOleError(L"Не удалось загрузить рисунок \"" + ResourceLabel(name) + L"\" (" + step + L", " + code +
                        L")");
    }
}

} // namespace

void LoadPicture(TBitmap32& target, HMODULE module, const wchar_t* name)
{
    HRSRC info = ::FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL handle = info ? ::LoadResource(module, info) : nullptr;
    const void* data = handle ? ::LockResource(handle) : nullptr;
    // A missing resource and an empty one both count as not found.
    const DWORD size = info ? ::SizeofResource(module, info) : 0;
    if (!data || size == 0) throw EFOpenError(L"Рисунок \"" + ResourceLabel(name) + L"\" не найден в ресурсах программы");

    ComPtr<IWICImagingFactory> factory;
    Check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             factory.PutVoid()),
          name, L"WIC");
    ComPtr<IWICStream> stream;
    Check(factory->CreateStream(stream.Put()), name, L"stream");
    // The stream only reads the resource, which lives as long as the module.
    Check(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), size), name, L"stream");
    ComPtr<IWICBitmapDecoder> decoder;
    // The container format is fixed to PNG, so data in any other format fails at this step.
    Check(factory->CreateDecoderFromStream(stream.Get(), &GUID_ContainerFormatPng, WICDecodeMetadataCacheOnDemand,
                                           decoder.Put()),
          name, L"PNG");
    ComPtr<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.Put()), name, L"PNG");
    ComPtr<IWICFormatConverter> converter;
    Check(factory->CreateFormatConverter(converter.Put()), name, L"convert");
    Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom),
          name, L"convert");
    UINT width = 0, height = 0;
    Check(converter->GetSize(&width, &height), name, L"size");
    // The cap keeps the byte count within UINT: 16384·4·16384 = 2^30. Check always throws for
    // E_UNEXPECTED.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        Check(E_UNEXPECTED, name, L"size");

    // 32bppBGRA in memory is B, G, R, A per pixel: exactly an 0xAARRGGBB pixel of the bitmap.
    TBitmap32 picture(static_cast<int>(width), static_cast<int>(height));
    // Rows are packed with no padding, width·4 bytes each, which matches the bitmap's y·width+x
    // layout.
    const UINT stride = width * 4;
    Check(converter->CopyPixels(nullptr, stride, stride * height, reinterpret_cast<BYTE*>(picture.Bits())), name,
          L"pixels");
    picture.FlattenOnWhite();
    // The move comes last, so an earlier throw leaves target as it was.
    target = std::move(picture);
}
