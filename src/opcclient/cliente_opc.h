#ifndef TAVRO_CLIENTE_OPC_H
#define TAVRO_CLIENTE_OPC_H

/*
 * The station's OPC client library: a connection, one group and items, in the calling pattern of
 * the PLC link (connect, add a group, list the item names, add items, read, write, remove,
 * disconnect). Inside it speaks OPC UA binary over opc.tcp with security mode None and an
 * anonymous session; the server name is the endpoint URL ("opc.tcp://host:4840") and an item
 * name is a node id ("ns=1;s=Linha1.Ident").
 *
 * Results: handles are positive, -1 when the operation failed. Status results are 0 for success
 * and otherwise an OPC UA status code (a Bad code, as a signed 32-bit value): the server's own for
 * a refused read or write, or one of BadNotConnected, BadTimeout, BadConnectionClosed,
 * BadCommunicationError, BadDecodingError, BadInvalidArgument, BadTypeMismatch.
 *
 * Every call that reaches the server waits at most the library's time limit (3000 ms unless set
 * with tavro_opc_set_timeout). A connection that dropped is tried again at the next read or write
 * (at most once per second); its items keep their handles.
 *
 * Threads: any thread may call; the calls on one connection run one at a time (a call that cannot
 * get its turn within the time limit fails with BadTimeout).
 */

#include <stdint.h>

#if defined(TAVRO_OPC_EXPORT)
#define TAVRO_OPC_API __attribute__((visibility("default")))
#else
#define TAVRO_OPC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The value of a read or write. */
enum {
    TAVRO_OPC_EMPTY = 0,   /* no value */
    TAVRO_OPC_BOOLEAN = 1, /* integer: 0 or 1 */
    TAVRO_OPC_INTEGER = 2, /* integer */
    TAVRO_OPC_REAL = 3,    /* real */
    TAVRO_OPC_TEXT = 4     /* text: UTF-8, NUL-terminated, longer texts cut */
};
typedef struct tavro_opc_value {
    int32_t type;
    int64_t integer;
    double real;
    char text[256];
} tavro_opc_value;

/* Quality of a read: the classic OPC qualities. */
enum { TAVRO_OPC_QUALITY_BAD = 0, TAVRO_OPC_QUALITY_UNCERTAIN = 64, TAVRO_OPC_QUALITY_GOOD = 192 };

TAVRO_OPC_API int32_t tavro_opc_connect(const char *machine, const char *server, int32_t enable_buffering);
TAVRO_OPC_API int32_t tavro_opc_add_group(int32_t connection, const char *group_name, int32_t *update_rate, float *dead_band);
TAVRO_OPC_API int32_t tavro_opc_number_of_items(int32_t connection);
TAVRO_OPC_API int32_t tavro_opc_get_item_name(int32_t connection, int32_t index, char *name, int32_t size);
TAVRO_OPC_API int32_t tavro_opc_add_item(int32_t connection, int32_t group, const char *item_name);
TAVRO_OPC_API int32_t tavro_opc_read_item(int32_t connection, int32_t group, int32_t item, tavro_opc_value *value,
                            int64_t *timestamp, int32_t *quality);
/* Not one of the link's operations: `count` items of the group in one Read request (one round
 * trip instead of `count`). Each item's value, time stamp, quality and status (0 or its Bad
 * code) go to the same position of the arrays (timestamps, qualities and statuses may be null).
 * Returns 0 when the server answered, with each item's own result in `statuses`, else the
 * failure of the whole request (and every status is that failure). At most 1000 items. */
TAVRO_OPC_API int32_t tavro_opc_read_items(int32_t connection, int32_t group, int32_t count, const int32_t *items,
                             tavro_opc_value *values, int64_t *timestamps, int32_t *qualities, int32_t *statuses);
TAVRO_OPC_API int32_t tavro_opc_convert_filetime_to_date(const int64_t *timestamp, double *date);
TAVRO_OPC_API int32_t tavro_opc_write_item(int32_t connection, int32_t group, int32_t item, const tavro_opc_value *value,
                             int32_t reserved);
TAVRO_OPC_API int32_t tavro_opc_remove_item(int32_t connection, int32_t group, int32_t item);
TAVRO_OPC_API int32_t tavro_opc_remove_group(int32_t connection, int32_t group);
TAVRO_OPC_API int32_t tavro_opc_disconnect(int32_t connection);

/* Not one of the link's operations: the time limit of every call, in milliseconds (100 to
 * 60000); returns the limit in force. */
TAVRO_OPC_API int32_t tavro_opc_set_timeout(int32_t milliseconds);

#ifdef __cplusplus
}
#endif

#endif
