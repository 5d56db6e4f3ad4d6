"""The soak itself, started by scripts/soak once the scratch installation and the Xvfb display
are there: takes its settings from the SOAK_* environment variables that scripts/soak exports
(see there for the options and what is checked), prints its progress and the closing
"N passed, N failed", and exits 1 when a check failed."""
import ctypes, os, random, re, socket, sqlite3, subprocess, sys, threading, time

# X test key events, shared with scripts/powerloss; xkeys.py lies beside this file, and Python
# puts the folder of the script it runs first on the module path.
import xkeys

TMP = os.environ["SOAK_TMP"]
BIN, WORK, DEV = TMP + "/bin", TMP + "/work", TMP + "/dev"
DB, LOG, SOCK = WORK + "/DataBase.mdb", WORK + "/Log.txt", DEV + "/rigsim.sock"
ROOT = os.environ["SOAK_ROOT"]
SETS, SPRINGS = int(os.environ["SOAK_SETS"]), int(os.environ["SOAK_SPRINGS"])
SPEED, GAP, SEED = os.environ["SOAK_SPEED"], float(os.environ["SOAK_GAP"]), int(os.environ["SOAK_SEED"])

KEY_BOUND = 10.0      # s from a key to a changed mask
BUSY_BOUND = 150.0    # s a screen may keep every key dead
START_BOUND = 90.0    # s from the start to the main menu or a fault screen
STABLE = 0.7          # s a mask must stand to count as a waiting screen
RSS_BASE_KB, RSS_PER_MEAS_KB, RSS_MIN_MEAS, RSS_WARM_UP = 8192, 16, 20, 5
SET_TOL = 0.5         # mm, set heights
DIA_TOL = 1.0         # mm, spring diameter (the four-camera evaluation recovers it within 0.5 mm)
HEIGHT_TOL = 0.5      # mm, spring height (read by the press encoder, as the set heights)
ARROW_TOL = 0.5       # mm, spring deflection under the fourth load

rng = random.Random(SEED)
passed = failed = 0
def item(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL: " + what, flush=True)

# --- settings of the scratch installation (CP1251, CR LF) ---
def set_ini(path, values):
    text = open(path, "rb").read().decode("cp1251").replace("\r\n", "\n")
    lines = text.split("\n")
    for (section, key), value in values.items():
        start = next((i for i, l in enumerate(lines) if l.strip().lower() == "[" + section.lower() + "]"), None)
        if start is None:
            lines += ["", "[" + section + "]", key + "=" + value]
            continue
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
        for i in range(start + 1, end):
            if lines[i].split("=", 1)[0].strip().lower() == key.lower():
                lines[i] = key + "=" + value
                break
        else:
            while end > start + 1 and lines[end - 1].strip() == "":
                end -= 1
            lines.insert(end, key + "=" + value)
    open(path, "wb").write("\r\n".join(lines).encode("cp1251"))

set_ini(BIN + "/setup.ini", {
    ("Global", "Emul"): "0",
    ("Mathem", "NZ"): "2400", ("Mathem", "HV"): "600.0", ("Mathem", "HN"): "120.0",
    ("Mathem", "Hgm"): "600.0", ("Mathem", "dHgm"): "0.0", ("Mathem", "DMV"): "-0.1",
    ("Convert", "a2ky2"): "100000.0",
    ("Hard", "xmuld"): "0.1", ("Hard", "xmuldk"): "0.1", ("Hard", "STM1"): "200", ("Hard", "STREP"): "3",
    ("Veltron", "SpringKeys"): "1",
    ("Debug", "AutoSelSpring"): "1",
})
# Bogie 1 (motor bogie of the sample) binds the axle-box and central springs.
open(BIN + "/state.ini", "wb").write(b"[NOWChassie]\r\nCHASSIE=1\r\n[INFO]\r\nTRAIN=1001\r\nSERIA=1\r\n")

XMUL = 0.1
# The simulated press lifts off until its last touch sensor opens: 0.3 mm above the free
# height plus 1 mm, so every height read at lift-off is the free height plus 1.3 mm.
LIFT_OFF = 1.3
# The rig's spring seat: a spring's stored height is the press height less 66 mm (the
# simulator has no seat, so the stored height lies 64.7 mm below the simulated one).
SEAT = 66.0

def catalogue():
    con = sqlite3.connect(DB)
    try:
        plu = con.execute("SELECT PLU FROM ParamComp ORDER BY rowid LIMIT 1").fetchone()[0]
        springs = con.execute("SELECT rowid, PLU FROM ParamSpring ORDER BY rowid").fetchall()
    finally:
        con.close()
    return plu * XMUL, {n: row[1] * XMUL for n, row in enumerate(springs, 1)}
# Fourth-load forces [kg]: the commanded force (PLU, in tenths of a kilogram in the sample
# catalogue) times xmuldk or xmuld.
SET_FORCE, SPRING_FORCE = catalogue()

def spring_file(name):
    items = {}
    for line in open(ROOT + "/sim/springs/" + name):
        for w in line.split("#")[0].split():
            k, v = w.split("=")
            items[k] = float(v)
    return items
# Springs of the sample catalogue and the spring type each must be recognised as.
SPRING_KINDS = [(spring_file("axlebox-motor.txt"), 3), (spring_file("central-motor-outer.txt"), 1)]

# --- X display: key events (xkeys) and the shown key mask ---
x11 = xkeys.x11
class XImage(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int) for n in ("width", "height", "xoffset", "format")] + [("data", ctypes.c_void_p)] + \
               [(n, ctypes.c_int) for n in ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth",
                                            "bytes_per_line", "bits_per_pixel")]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
dpy = xkeys.open_display()
root = x11.XDefaultRootWindow(dpy)

# Top left corner of each key's picture (keys 1 to 16) and the keysym that types it.
KEY_AT = {1: (999, 567), 2: (1091, 567), 3: (1183, 567), 4: (999, 453), 5: (1091, 453), 6: (1183, 453),
          7: (999, 339), 8: (1091, 339), 9: (1183, 339), 10: (999, 681), 11: (1183, 225), 12: (1091, 225),
          13: (1275, 225), 14: (1275, 339), 15: (1275, 567), 16: (1183, 681)}
KEYSYM = {1: "1", 3: "3", 11: "KP_Multiply", 12: "slash", 13: "minus", 15: "Return"}
MAIN = frozenset({1, 3, 4, 5, 6, 7, 9, 10, 13})
PICKER = frozenset({2, 8, 12, 15})
RESULT = frozenset({10, 12})
HOLD = frozenset({1})
FAULT = frozenset({11})
SHUTDOWN = frozenset({12})
BUSY = frozenset()
# A picker shows key 8 dead on its first line and key 2 dead on its last.
def is_picker(m):
    return m is not None and {12, 15} <= m <= PICKER
NAMES = {MAIN: "main menu", PICKER: "picker", RESULT: "result page", HOLD: "hold still", FAULT: "fault screen",
         SHUTDOWN: "shutdown screen", BUSY: "busy"}
X0, Y0, W, H = 990, 220, 372, 548

def mask():
    """The set of keys drawn live (or pressed) on the keypad."""
    img = x11.XGetImage(dpy, root, X0, Y0, W, H, 0xFFFFFFFF, 2)
    if not img:
        return None
    im = img.contents
    data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    bpl = im.bytes_per_line
    x11.XDestroyImage(img)
    live = set()
    for k, (x, y) in KEY_AT.items():
        o = (y + 12 - Y0) * bpl + (x + 20 - X0) * 4
        b, g, r = data[o], data[o + 1], data[o + 2]
        # Live keys are near white at the top, dead ones light grey, a pressed one blue.
        if (r > 235 and g > 235) or (b > r + 30):
            live.add(k)
    return frozenset(live)

def press(key):
    xkeys.point(dpy)
    xkeys.tap(dpy, KEYSYM[key])
    x11.XSync(dpy, 0)

# --- rigsim and its control socket ---
control_lock = threading.Lock()
def control(cmd):
    with control_lock:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(10)
        try:
            s.connect(SOCK)
            s.sendall((cmd + "\n").encode())
            buf = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                buf += chunk
                lines = buf.decode(errors="replace").splitlines()
                if lines and (lines[-1] == "ok" or lines[-1].startswith("error")):
                    break
        finally:
            s.close()
    out = buf.decode(errors="replace")
    if not out.rstrip().endswith("ok"):
        raise RuntimeError("rigsim: " + cmd + ": " + out.strip())
    return out

rig_out = open(TMP + "/rigsim.log", "w")
rig = subprocess.Popen([os.environ["SOAK_RIGSIM"], "--devdir", DEV, "--setup", BIN + "/setup.ini", "--cal", WORK,
                        "--speed", SPEED], stdout=rig_out, stderr=subprocess.STDOUT)
for _ in range(300):
    if "rigsim ready" in open(TMP + "/rigsim.log").read():
        break
    if rig.poll() is not None:
        sys.exit("rigsim ended: see " + TMP + "/rigsim.log")
    time.sleep(0.1)
else:
    sys.exit("rigsim did not get ready")

# --- the fault loop ---
DEVICES = ["ck", "ck2", "cam1", "cam2", "cam3", "cam4", "drive", "tenzo"]
LINES = ["ck", "cam", "drive", "tenzo", "ck2"]
faults = []            # (start, end, text)
fault_stop = threading.Event()
def fault_loop():
    frng = random.Random(SEED + 1)
    while not fault_stop.wait(frng.expovariate(1.0 / GAP) if GAP > 0 else 3600):
        kind = frng.choice(["noise", "badcheck", "slow", "unplug", "silent"])
        hold = frng.uniform(0.3, 3.0)
        if kind == "unplug":
            cmd = "unplug %s %d" % (frng.choice(LINES), hold * 1000)
        elif kind == "noise":
            cmd = "fault %s noise %d" % (frng.choice(DEVICES), frng.randint(1, 16))
        elif kind == "slow":
            cmd = "fault %s slow %d" % (frng.choice(DEVICES), frng.randint(5, 60))
        else:
            cmd = "fault %s %s" % (frng.choice(DEVICES), kind)
        entry = [time.time(), None, cmd]
        faults.append(entry)
        try:
            control(cmd)
            fault_stop.wait(hold)
            control("fault all clear")
        except Exception as e:
            print("fault loop: %s" % e, flush=True)
        entry[1] = time.time()
fault_thread = threading.Thread(target=fault_loop, daemon=True)

def faults_between(t0, t1):
    return [f[2] for f in list(faults) if f[0] <= t1 and (f[1] is None or f[1] >= t0)]

# --- the program ---
class Hang(Exception):
    pass
class Ended(Exception):
    pass

prog = None
log_pos = 0
runs = []              # dicts: start_rss, end_rss, measurements, status
fault_codes = {}

def new_log_lines():
    global log_pos
    try:
        with open(LOG, "rb") as f:
            f.seek(log_pos)
            data = f.read()
    except FileNotFoundError:
        return []
    cut = data.rfind(b"\n") + 1
    log_pos += cut
    return data[:cut].decode("cp1251").splitlines()

def rss_kb():
    try:
        for line in open("/proc/%d/status" % prog.pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None

def proc_state():
    try:
        stat = open("/proc/%d/stat" % prog.pid).read().rsplit(")", 1)[1].split()[0]
        wchan = open("/proc/%d/wchan" % prog.pid).read()
        return "state %s, wchan %s" % (stat, wchan or "-")
    except OSError:
        return "gone"

def check_alive():
    rc = prog.poll()
    if rc is not None:
        raise Ended(rc)

def wait_screen(before, deadline_change, bound_busy):
    """Waits until a waiting screen other than `before` has stood for STABLE seconds."""
    t0 = time.time()
    changed = before is None
    last, since = None, time.time()
    busy_since = None
    while True:
        check_alive()
        m = mask()
        now = time.time()
        if m != last:
            last, since = m, now
        if m is not None and m != before:
            changed = True
        if not changed and now - t0 > deadline_change:
            raise Hang("%s did not answer its key within %.0f s (%s)" % (NAMES.get(before, before), deadline_change,
                                                                          proc_state()))
        if m == BUSY:
            busy_since = busy_since or now
            if now - busy_since > bound_busy:
                raise Hang("every key dead for %.0f s (%s)" % (bound_busy, proc_state()))
        else:
            busy_since = None
            if changed and m is not None and m != before and now - since >= STABLE:
                return m
            if m is not None and m not in NAMES and not is_picker(m) and now - since > bound_busy:
                raise Hang("unknown key mask %s for %.0f s" % (sorted(m), bound_busy))
        time.sleep(0.1)

def start_program():
    global prog
    new_log_lines()
    out = open(TMP + "/veltron.out", "a")
    env = dict(os.environ, VELTRON_DEVDIR=DEV)
    prog = subprocess.Popen([BIN + "/veltron"], cwd=WORK, env=env, stdout=out, stderr=subprocess.STDOUT)
    run = {"start_rss": None, "end_rss": None, "measurements": 0, "status": None, "rss": []}
    runs.append(run)
    ready = False
    t0 = time.time()
    while True:
        lines = new_log_lines()
        note_faults(lines)
        ready = ready or any("Система готова к работе" in l for l in lines)
        left = START_BOUND - (time.time() - t0)
        if left <= 0:
            raise Hang("start-up reached neither the main menu nor a fault screen in %.0f s (%s)" %
                       (START_BOUND, proc_state()))
        m = wait_screen(None, 0, left)
        lines = new_log_lines()
        note_faults(lines)
        ready = ready or any("Система готова к работе" in l for l in lines)
        if m == FAULT or (m == MAIN and ready):
            if m == MAIN:
                run["start_rss"] = rss_kb()
            return m
        time.sleep(0.2)

def note_faults(lines):
    for l in lines:
        i = l.find(">>>")
        if i >= 0:
            code = l[i + 3:]
            fault_codes[code] = fault_codes.get(code, 0) + 1

def end_after_fault():
    """On the fault screen: key 11, then key 12 of the shutdown screen; the program ends with 3."""
    runs[-1]["end_rss"] = rss_kb()
    press(11)
    m = wait_screen(FAULT, KEY_BOUND, BUSY_BOUND)
    if m != SHUTDOWN:
        raise Hang("after the fault screen: %s instead of the shutdown screen" % NAMES.get(m, sorted(m)))
    press(12)
    try:
        rc = prog.wait(KEY_BOUND)
    except subprocess.TimeoutExpired:
        raise Hang("the program did not end after the shutdown screen (%s)" % proc_state())
    raise Ended(rc)

def kill_program():
    if prog is not None and prog.poll() is None:
        prog.kill()
        prog.wait()

# --- stored rows ---
def rows(table):
    con = sqlite3.connect(DB, timeout=10)
    try:
        return con.execute("SELECT rowid, * FROM %s ORDER BY rowid" % table).fetchall()
    finally:
        con.close()
def count(table):
    con = sqlite3.connect(DB, timeout=10)
    try:
        return con.execute("SELECT count(*) FROM %s" % table).fetchone()[0]
    finally:
        con.close()

NAME_SET = re.compile(r"^K\d{4}-\d{8}$")
NAME_SPRING = re.compile(r"^\d{4}-\d{8}$")
def check_set_row(r, sp):
    # rowid, Name, Date, Time, Nkompl, V, Vpd, O, Series, VagonNum, Tel
    expect_v = sp["H"] + LIFT_OFF
    expect_vpd = sp["H"] - SET_FORCE / (sp["rate"] * sp["count"])
    problems = []
    if not NAME_SET.match(str(r[1])):
        problems.append("name %r" % r[1])
    if r[4] != 1:
        problems.append("Nkompl %r" % r[4])
    if r[5] is None or abs(r[5] - expect_v) > SET_TOL:
        problems.append("V %r, expected %.2f" % (r[5], expect_v))
    if r[6] is None or abs(r[6] - expect_vpd) > SET_TOL:
        problems.append("Vpd %r, expected %.2f" % (r[6], expect_vpd))
    if r[10] != 1:
        problems.append("Tel %r" % r[10])
    return problems

def check_spring_row(r, sp, kind):
    # rowid, Name, Date, Time, Id_Obj, Dia, Vis, ByStep, NoPerp, Arrow, Def, Series, VagonNum, Tel
    problems = []
    if not NAME_SPRING.match(str(r[1])):
        problems.append("name %r" % r[1])
    if r[4] != kind:
        problems.append("spring type %r, expected %d" % (r[4], kind))
    if r[5] is None or abs(r[5] - sp["D"]) > DIA_TOL:
        problems.append("Dia %r, expected %.1f" % (r[5], sp["D"]))
    height = sp["H"] + LIFT_OFF - SEAT
    if r[6] is None or abs(r[6] - height) > HEIGHT_TOL:
        problems.append("Vis %r, expected %.1f" % (r[6], height))
    arrow = SPRING_FORCE.get(kind, 0) / sp["rate"] + LIFT_OFF
    if r[9] is None or abs(r[9] - arrow) > ARROW_TOL:
        problems.append("Arrow %r, expected %.2f" % (r[9], arrow))
    if r[13] != 1:
        problems.append("Tel %r" % r[13])
    return problems

# --- one measurement ---
durations = {"set": [], "spring": []}
stored = {"set": 0, "spring": 0}
completed_lines = {"set": 0, "spring": 0}
aborted = 0
wrong_rows = 0

def measure(kind):
    """Runs one measurement from the main menu; returns the screen it ends on (MAIN or FAULT)."""
    global aborted
    if kind == "set":
        sp = {"H": float(rng.randint(260, 330)), "D": 195.5, "d": 30.0, "n": 6.25,
              "rate": float(rng.choice([300, 600, 1000, 1500])), "count": 2}
        spring_type = 0
    else:
        base, spring_type = rng.choice(SPRING_KINDS)
        sp = dict(base)
        sp["count"] = 1
    control("spring " + " ".join("%s=%g" % (k, v) for k, v in sp.items()) + " present=1")
    table = "measComplects" if kind == "set" else "measReading"
    before = count(table)
    new_log_lines()
    t0 = time.time()
    lines = []
    problems = []
    press(3 if kind == "set" else 1)
    screen = MAIN
    while True:
        m = wait_screen(screen, KEY_BOUND, BUSY_BOUND)
        lines += new_log_lines()
        if is_picker(m) and kind == "set":
            press(15)
        elif is_picker(m):
            problems.append("the spring was not recognised (the type picker came up)")
            press(12)
        elif m == HOLD and kind == "spring":
            press(1)
        elif m == RESULT:
            if count(table) != before + 1:
                problems.append("result page without a stored row")
            press(12)
        elif m == MAIN or m == FAULT:
            break
        else:
            raise Hang("unexpected %s during a %s measurement" % (NAMES.get(m, sorted(m)), kind))
        screen = m
    t1 = time.time()
    lines += new_log_lines()
    note_faults(lines)
    done_line = "Проведен замер комплекта" if kind == "set" else "Проведен замер"
    done = any(l.endswith("] " + done_line) for l in lines)
    new = rows(table)[before:]
    injected = faults_between(t0, t1)
    if done:
        completed_lines[kind] += 1
    if len(new) != (1 if done else 0):
        problems.append("%d new rows, work log says %s" % (len(new), "stored" if done else "not stored"))
    for r in new:
        p = check_set_row(r, sp) if kind == "set" else check_spring_row(r, sp, spring_type)
        if p:
            problems.append("row %s: %s (spring %s)" % (r[1], "; ".join(p), sp))
    if done and not problems:
        stored[kind] += 1
        durations[kind].append(t1 - t0)
    if m == MAIN and not done:
        aborted += 1
        why = [l for l in lines if "Замер прерван" in l]
        # A measurement that gives up without a fault injected is a fault of its own.
        if not injected:
            problems.append("ended without a row and without an injected fault: %s" % (why or "no log line"))
    runs[-1]["measurements"] += 1
    if m == MAIN:
        runs[-1]["rss"].append(rss_kb())
    item(not problems, "%s measurement: %s" % (kind, "; ".join(problems)))
    return m

# --- the day ---
print("soak: seed %d, %d sets and %d springs, rigsim speed %s, a fault every %.0f s on average; scratch %s" %
      (SEED, SETS, SPRINGS, SPEED, GAP, TMP), flush=True)
fault_thread.start()
attempts = 0
max_attempts = 3 * (SETS + SPRINGS) + 20
t_start = time.time()
screen = None
last_report = time.time()
try:
    while (stored["set"] < SETS or stored["spring"] < SPRINGS) and attempts < max_attempts:
        try:
            if prog is None or prog.poll() is not None:
                screen = start_program()
            if screen == FAULT:
                end_after_fault()
            want = [k for k, n in (("set", SETS - stored["set"]), ("spring", SPRINGS - stored["spring"])) for _ in
                    range(max(n, 0))]
            attempts += 1
            screen = measure(rng.choice(want))
            if screen == FAULT:
                end_after_fault()
        except Ended as e:
            rc = e.args[0]
            run = runs[-1]
            run["status"] = rc
            if rc == 3:
                pass
            else:
                item(False, "program ended with status %s (%s)" % (rc, "signal %d" % -rc if rc < 0 else "exit"))
            prog = None
            screen = None
        except Hang as e:
            item(False, "hang: %s" % e)
            runs[-1]["status"] = "killed"
            kill_program()
            prog = None
            screen = None
        if time.time() - last_report > 30:
            last_report = time.time()
            print("  %.0f min: %d/%d sets, %d/%d springs stored, %d program runs, %d faults injected, "
                  "%d passed, %d failed" % ((time.time() - t_start) / 60, stored["set"], SETS, stored["spring"],
                                            SPRINGS, len(runs), len(faults), passed, failed), flush=True)
    # The normal end: key 13, then key 12 of the shutdown screen.
    fault_stop.set()
    fault_thread.join()
    control("fault all clear")
    try:
        if prog is None or prog.poll() is not None:
            screen = start_program()
        if screen == FAULT:
            end_after_fault()
        runs[-1]["end_rss"] = rss_kb()
        press(13)
        m = wait_screen(MAIN, KEY_BOUND, BUSY_BOUND)
        if m != SHUTDOWN:
            raise Hang("key 13 led to %s" % NAMES.get(m, sorted(m)))
        press(12)
        rc = prog.wait(KEY_BOUND)
        runs[-1]["status"] = rc
        item(rc == 0, "normal end with status %s" % rc)
    except (Hang, Ended, subprocess.TimeoutExpired) as e:
        item(False, "normal end: %s" % e)
        kill_program()
finally:
    fault_stop.set()
    kill_program()
    rig.terminate()
    rig.wait()

if attempts >= max_attempts:
    item(False, "gave up after %d attempts" % attempts)

# --- memory of each run ---
# The first measurements of a run load fonts, pictures, the mathematics' buffers and Qt's
# caches; growth is counted from the end of the warm-up to the end of the run.
for i, run in enumerate(runs, 1):
    e, n = run["end_rss"], run["measurements"]
    if e is None or n < RSS_MIN_MEAS or len(run["rss"]) <= RSS_WARM_UP or run["rss"][RSS_WARM_UP - 1] is None:
        continue
    s = run["rss"][RSS_WARM_UP - 1]
    bound = RSS_BASE_KB + RSS_PER_MEAS_KB * (n - RSS_WARM_UP)
    item(e - s <= bound, "run %d: VmRSS grew from %d kB after %d measurements to %d kB after %d (bound %d kB)" %
         (i, s, RSS_WARM_UP, e, n, bound))

# --- the database as a whole ---
con = sqlite3.connect(DB)
ic = con.execute("PRAGMA integrity_check").fetchone()[0]
item(ic == "ok", "integrity_check: %s" % ic)
for table in ("measComplects", "measReading"):
    dup = con.execute("SELECT Name, count(*) FROM %s GROUP BY Name HAVING count(*) > 1" % table).fetchall()
    item(not dup, "%s: names stored twice: %s" % (table, dup))
n_sets = con.execute("SELECT count(*) FROM measComplects").fetchone()[0]
n_springs = con.execute("SELECT count(*) FROM measReading").fetchone()[0]
con.close()
item(n_sets == completed_lines["set"] and n_springs == completed_lines["spring"],
     "rows %d sets, %d springs; completed measurements in the work log %d sets, %d springs" %
     (n_sets, n_springs, completed_lines["set"], completed_lines["spring"]))

def stats(v):
    if not v:
        return "none"
    v = sorted(v)
    return "median %.1f s, min %.1f s, max %.1f s" % (v[len(v) // 2], v[0], v[-1])
print("duration %.1f min; %d attempts, %d aborted by faults; %d program runs" %
      ((time.time() - t_start) / 60, attempts, aborted, len(runs)))
print("set measurements stored: %d (%s)" % (stored["set"], stats(durations["set"])))
print("spring measurements stored: %d (%s)" % (stored["spring"], stats(durations["spring"])))
kinds = {}
for f in faults:
    k = f[2].split()[0] if f[2].startswith("unplug") else f[2].split()[2]
    kinds[k] = kinds.get(k, 0) + 1
print("faults injected: %d %s" % (len(faults), " ".join("%s=%d" % kv for kv in sorted(kinds.items()))))
print("fault lines in the work log: %s" % (", ".join("%s x%d" % kv for kv in sorted(fault_codes.items())) or "none"))
for i, run in enumerate(runs, 1):
    warm = run["rss"][RSS_WARM_UP - 1] if len(run["rss"]) >= RSS_WARM_UP else None
    print("run %d: %d measurements, VmRSS %s kB ready, %s after %d measurements, %s at the end; end %s" %
          (i, run["measurements"], run["start_rss"], warm, RSS_WARM_UP, run["end_rss"], run["status"]))
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
