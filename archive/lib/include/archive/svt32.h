#ifndef SVT32_H
#define SVT32_H
/*
 * svt32: writes .svt archives of an aircraft folder or of one texture folder.
 * The one declaration shared by the library and every program that loads it.
 *
 * All text is 8-bit and zero-terminated. The caller owns the paths it passes; the library
 * owns the proposed-name text (valid until its next SVTCreateArchive call) and the member
 * path it hands to the progress callback (valid during that call). Neither frees the other's
 * memory. No C++ exception ever leaves these functions.
 */
#include <stdint.h>

/*
 * Calling convention: the one Windows DLLs export with (WINAPI). On 32-bit Windows that is
 * __stdcall, names kept undecorated by the .def file; x64 has a single convention, so there
 * SVT_CALL is empty. The progress callback shares it.
 */
#if defined(_WIN32)
#  if defined(_M_IX86) || defined(__i386__)
#    define SVT_CALL __stdcall
#  else
#    define SVT_CALL
#  endif
#  if defined(SVT32_BUILDING)
#    define SVT_EXPORT __declspec(dllexport)
#  elif defined(SVT32_STATIC)
#    define SVT_EXPORT
#  else
#    define SVT_EXPORT __declspec(dllimport)
#  endif
#else
#  define SVT_CALL
#  define SVT_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of SVTCreateArchive. */
enum {
  SVT_FAILED = 0,             /* a member could not be read or the archive could not be written */
  SVT_OK = 1,                 /* name built (name-only call) or archive written (create call) */
  SVT_NO_CFG_FILE = 10,       /* CfgFileName does not name an existing file */
  SVT_NO_TARGET_FOLDER = 11,  /* create call: the folder part of the target is no existing folder */
  SVT_NO_TEXTURE_SECTION = 12,/* mode 1: section fltsim.N is missing or holds no key */
  SVT_BAD_MODE = 13           /* Mode is neither 0 nor 1 */
};

/* Archive modes. */
enum { SVT_MODE_AIRCRAFT = 0, SVT_MODE_TEXTURE = 1 };

/* Called once per member, before it is packed: 0-based index, member count, full path. */
typedef void(SVT_CALL *TSVTProgressCallback)(int32_t MemberIndex, int32_t MemberTotal,
                                             const char *MemberPath);

/*
 * NameOnly == 1: builds the proposed archive name; on success *Target points to the library's
 * text. Any other NameOnly: writes the archive into the folder part of *Target under the built
 * name. Returns one of the result codes above.
 */
SVT_EXPORT int32_t SVT_CALL SVTCreateArchive(const char *CfgFileName, const char **Target,
                                             int32_t Mode, int32_t TextureIndex,
                                             int32_t NameOnly);

/* A non-null Callback replaces the registered one (returns 1); null changes nothing (returns 0). */
SVT_EXPORT uint8_t SVT_CALL SVTCallbackProgress(TSVTProgressCallback Callback);

/* Types of the two exports, for run-time binding. */
typedef int32_t(SVT_CALL *TSVTCreateArchive)(const char *CfgFileName, const char **Target,
                                             int32_t Mode, int32_t TextureIndex,
                                             int32_t NameOnly);
typedef uint8_t(SVT_CALL *TSVTCallbackProgress)(TSVTProgressCallback Callback);

#ifdef __cplusplus
}
#endif

#endif /* SVT32_H */
