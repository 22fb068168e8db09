/* A small RTSP server for tests and benchmarks on 127.0.0.1.
 *
 *   rtsp-test-server [--port N] [--colour 0xAARRGGBB] [--size WxH] [--audio]
 *                    [--tcp-only | --udp-only | --no-transport] [--mount /path[=WxH,0xAARRGGBB]]...
 *                    [--auth USER:PASSWORD [--digest]]
 *
 * Serves a live H.264 picture of one solid colour (and a tone with --audio)
 * at every mount (default: /live, /axis-media/media.amp, /mpeg4/media.amp),
 * over RTP on TCP or UDP as the client asks. A mount given as /path=WxH,0xAARRGGBB serves a
 * picture of its own size and colour there (a camera's main stream and its sub-stream, told
 * apart by colour). With --tcp-only or --udp-only (unicast) it answers a
 * SETUP for any other transport with "461 Unsupported transport", with --no-transport every SETUP.
 * With --auth it serves only that user, who must log in with Basic authentication (Digest
 * with --digest). Port 0 (the default) takes any free port. Prints "PORT <n>" on standard output once it listens,
 * then runs until it is killed. */
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A live H.264 picture of one colour (and a tone with `audio`); `user`, when set, is the only
 * one who may see and build the media. */
static GstRTSPMediaFactory* MakeFactory(int width, int height, const char* colour,
                                        gboolean audio, GstRTSPLowerTrans transports,
                                        const char* user)
{
    gchar* launch =
        g_strdup_printf("( videotestsrc is-live=true pattern=solid-color foreground-color=%s "
                        "! video/x-raw,width=%d,height=%d,framerate=15/1 "
                        "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 "
                        "! rtph264pay name=pay0 pt=96 config-interval=1 %s )",
                        colour, width, height,
                        audio ? "audiotestsrc is-live=true ! audio/x-raw,rate=8000,channels=1 "
                                "! alawenc ! rtppcmapay name=pay1 pt=8"
                              : "");
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch);
    gst_rtsp_media_factory_set_protocols(factory, transports);
    if (user)
        gst_rtsp_media_factory_add_role(factory, user, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                        G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                        G_TYPE_BOOLEAN, TRUE, NULL);
    g_free(launch);
    return factory;
}

int main(int argc, char** argv)
{
    const char* port = "0";
    const char* colour = "0xff00ff00";
    const char* size = "320x240";
    gboolean audio = FALSE;
    GstRTSPLowerTrans transports =
        GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_UDP_MCAST | GST_RTSP_LOWER_TRANS_TCP;
    const char* mounts[16];
    int mountCount = 0;
    const char* auth = NULL;
    gboolean digest = FALSE;

    gst_init(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = argv[++i];
        else if (strcmp(argv[i], "--colour") == 0 && i + 1 < argc)
            colour = argv[++i];
        else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            size = argv[++i];
        else if (strcmp(argv[i], "--audio") == 0)
            audio = TRUE;
        else if (strcmp(argv[i], "--tcp-only") == 0)
            transports = GST_RTSP_LOWER_TRANS_TCP;
        else if (strcmp(argv[i], "--udp-only") == 0)
            transports = GST_RTSP_LOWER_TRANS_UDP;
        else if (strcmp(argv[i], "--no-transport") == 0)
            transports = GST_RTSP_LOWER_TRANS_UNKNOWN;
        else if (strcmp(argv[i], "--auth") == 0 && i + 1 < argc)
            auth = argv[++i];
        else if (strcmp(argv[i], "--digest") == 0)
            digest = TRUE;
        else if (strcmp(argv[i], "--mount") == 0 && i + 1 < argc && mountCount < 16)
            mounts[mountCount++] = argv[++i];
        else {
            fprintf(stderr, "rtsp-test-server: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (mountCount == 0) {
        mounts[mountCount++] = "/live";
        mounts[mountCount++] = "/axis-media/media.amp";
        mounts[mountCount++] = "/mpeg4/media.amp";
    }
    const char* password = auth ? strchr(auth, ':') : NULL;
    if (auth && !password) {
        fprintf(stderr, "rtsp-test-server: --auth needs USER:PASSWORD\n");
        return 2;
    }
    int width = 320, height = 240;
    if (sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        fprintf(stderr, "rtsp-test-server: bad size %s\n", size);
        return 2;
    }

    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, port);
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server);
    GstRTSPAuth* rtspAuth = NULL;
    gchar* user = NULL;
    if (auth) {
        user = g_strndup(auth, (gsize)(password - auth));
        rtspAuth = gst_rtsp_auth_new();
        GstRTSPToken* token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, user, NULL);
        if (digest) {
            gst_rtsp_auth_add_digest(rtspAuth, user, password + 1, token);
            gst_rtsp_auth_set_supported_methods(rtspAuth, GST_RTSP_AUTH_DIGEST);
        } else {
            gchar* basic = gst_rtsp_auth_make_basic(user, password + 1);
            gst_rtsp_auth_add_basic(rtspAuth, basic, token);
            gst_rtsp_auth_set_supported_methods(rtspAuth, GST_RTSP_AUTH_BASIC);
            g_free(basic);
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(server, rtspAuth);
    }
    for (int i = 0; i < mountCount; ++i) {
        /* "/path=WxH,0xAARRGGBB": this mount's own picture. */
        gchar* path = g_strdup(mounts[i]);
        gchar* own = strchr(path, '=');
        int mountWidth = width, mountHeight = height;
        const char* mountColour = colour;
        if (own) {
            *own++ = '\0';
            char* comma = strchr(own, ',');
            if (!comma || sscanf(own, "%dx%d", &mountWidth, &mountHeight) != 2 ||
                mountWidth <= 0 || mountHeight <= 0) {
                fprintf(stderr, "rtsp-test-server: bad mount %s\n", mounts[i]);
                return 2;
            }
            mountColour = comma + 1;
        }
        GstRTSPMediaFactory* factory = MakeFactory(mountWidth, mountHeight, mountColour, audio,
                                                   transports, user);
        gst_rtsp_mount_points_add_factory(points, path, factory);
        g_free(path);
    }
    g_object_unref(points);
    if (rtspAuth)
        g_object_unref(rtspAuth);
    g_free(user);

    if (gst_rtsp_server_attach(server, NULL) == 0) {
        fprintf(stderr, "rtsp-test-server: cannot listen on port %s\n", port);
        return 1;
    }
    printf("PORT %d\n", gst_rtsp_server_get_bound_port(server));
    fflush(stdout);
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    g_main_loop_run(loop);
    return 0;
}
