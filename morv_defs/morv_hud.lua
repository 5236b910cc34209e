-- The program's own HUD: a Doom-style status bar or a full-screen layout over the 3D view,
-- drawn every frame by draw_all through the hud and player modules alone, with the IWAD's
-- own status-bar pictures.

-- ---- Layout --------------------------------------------------------------------------
-- hud.which_hud() (0 to 119, changed by the screen-size keys) chooses the layout by its
-- remainder modulo 3: 0 the status bar, 1 the full-screen layout, 2 the view alone.
local kLayouts = { [0] = "status_bar", [1] = "full_screen", [2] = "view_only" }

-- Positions in the 320 x 200 frame, measured from the boxes of STBAR (320 x 32 at y 168).
-- Numbers are right-aligned: x is the right edge of their box.
local kBar = {
    top = 168,
    height = 32,
    ammo = { x = 44, y = 171, digits = 3 },
    health = { x = 90, y = 171, digits = 3 },
    arms = { x = 104, y = 168, first_slot = 2, digit_x = 111, digit_y = 172, step_x = 12, step_y = 10 },
    frags = { x = 138, y = 171, digits = 2 },
    face = { x = 143, y = 168 },
    armour = { x = 221, y = 171, digits = 3 },
    keys = { x = 239, y = { 171, 181, 191 } },
    -- The four ammunition rows: have (right edge 288) and most (right edge 314).
    ammo_rows = { have_x = 288, most_x = 314, y = { 173, 179, 185, 191 }, digits = 3 },
}

-- The full-screen layout: small numbers near the screen's corners (x from hud.x_left and
-- hud.x_right at draw time).
local kFullScreen = {
    y = 178,
    health = { dx = 48 },     -- right edge, from the left side
    armour = { dx = 110 },
    ammo = { dx = -6 },       -- right edge, from the right side
    keys = { dx = -60, y = { 172, 181, 190 } },
}

-- The ammunition types of the rows: bullets, shells, rockets, cells.
local kAmmoRows = { 1, 2, 3, 4 }
-- Key slots top to bottom: blue, yellow, red; the card and its skull.
local kKeySlots = { { card = 1, skull = 5 }, { card = 2, skull = 6 }, { card = 3, skull = 7 } }

-- ---- Numbers drawn from patches ------------------------------------------------------

-- Draws a whole number right-aligned at x with the glyph pictures prefix0..prefix9; at most
-- `digits` digits, a minus sign picture for a negative number when given.
local function draw_patch_number(x, y, number, digits, prefix, minus)
    number = math.rint(number)
    local negative = number < 0
    if negative then
        number = -number
    end
    local width = hud.get_image_width(prefix .. "0")
    local text = tostring(number)
    if #text > digits then
        text = string.sub(text, -digits)
    end
    local left = x - width * #text
    for i = 1, #text do
        hud.draw_image(left + (i - 1) * width, y, prefix .. string.sub(text, i, i))
    end
    if negative and minus then
        hud.draw_image(left - hud.get_image_width(minus), y, minus)
    end
end

local function draw_big_number(x, y, number, digits)
    draw_patch_number(x, y, number, digits, "STTNUM", "STTMINUS")
end

local function draw_percent(x, y, number, digits)
    draw_big_number(x, y, number, digits)
    hud.draw_image(x, y, "STTPRCNT")
end

-- ---- The face ------------------------------------------------------------------------
-- Its state lives in this global table between frames.
face_state = face_state or { picture = "STFST01", until_tic = 0, priority = 0, last_health = -1 }

local kFaceGlanceTics = 17
local kFaceHurtTics = 35
local kFaceGrinTics = 70
local kBigHit = 20

-- Five pain bands by health: 0 (healthy) to 4.
local function pain_band()
    local health = math.min(math.max(player.health(), 0), 100)
    return 4 - (health * 5) // 101
end

local function set_face(picture, priority, tics, now)
    face_state.picture = picture
    face_state.priority = priority
    face_state.until_tic = now + tics
end

local function choose_face(now)
    local band = pain_band()
    local expired = now >= face_state.until_tic
    if expired then
        face_state.priority = 0
    end
    if player.health() <= 0 then
        set_face("STFDEAD0", 10, 1, now)
        return
    end
    if player.is_grinning() and face_state.priority < 8 then
        set_face("STFEVL" .. band, 8, kFaceGrinTics, now)
        return
    end
    if player.hurt_by() ~= "" and face_state.priority < 7 then
        if player.hurt_pain() > kBigHit then
            set_face("STFOUCH" .. band, 7, kFaceHurtTics, now)
        else
            local side = player.hurt_dir()
            if side < 0 then
                set_face("STFTL" .. band .. "0", 7, kFaceHurtTics, now)
            elseif side > 0 then
                set_face("STFTR" .. band .. "0", 7, kFaceHurtTics, now)
            else
                set_face("STFKILL" .. band, 7, kFaceHurtTics, now)
            end
        end
        return
    end
    if player.is_rampaging() and (expired or face_state.priority < 5) then
        set_face("STFKILL" .. band, 5, 1, now)
        return
    end
    if not expired then
        return
    end
    if player.has_power(1) then
        set_face("STFGOD0", 4, 1, now)
        return
    end
    -- Now and then a glance left, ahead or right; every other while straight ahead.
    local glance = math.floor(now / kFaceGlanceTics) % 3
    if math.floor(now / (kFaceGlanceTics * 3)) % 2 == 0 then
        glance = 1
    end
    set_face("STFST" .. band .. glance, 0, kFaceGlanceTics, now)
end

-- The face for the time now (in tics); it holds still while the game is paused.
function update_face(now)
    if hud.game_paused() then
        return face_state.picture
    end
    if player.health() ~= face_state.last_health and face_state.priority < 7 then
        face_state.until_tic = now
    end
    face_state.last_health = player.health()
    choose_face(now)
    return face_state.picture
end

-- ---- Status bar ----------------------------------------------------------------------

local function fill_bar_sides()
    if hud.x_left >= 0 and hud.x_right <= 320 then
        return
    end
    if not bar_side_colour then
        bar_side_colour = hud.get_average_color("STBAR")
    end
    hud.solid_box(hud.x_left, kBar.top, -hud.x_left, kBar.height, bar_side_colour)
    hud.solid_box(320, kBar.top, hud.x_right - 320, kBar.height, bar_side_colour)
end

local function draw_arms()
    local arms = kBar.arms
    hud.draw_image(arms.x, arms.y, "STARMS")
    for i = 0, 5 do
        local slot = arms.first_slot + i
        local x = arms.digit_x + (i % 3) * arms.step_x
        local y = arms.digit_y + (i // 3) * arms.step_y
        local prefix = player.has_weapon_slot(slot) and "STYSNUM" or "STGNUM"
        hud.draw_image(x, y, prefix .. slot)
    end
end

local function draw_keys(x, rows)
    for i, slot in ipairs(kKeySlots) do
        if player.has_key(slot.card) then
            hud.draw_image(x, rows[i], "STKEYS" .. (slot.card - 1))
        end
        if player.has_key(slot.skull) then
            hud.draw_image(x, rows[i], "STKEYS" .. (slot.skull - 2))
        end
    end
end

local function draw_ammo_rows()
    local rows = kBar.ammo_rows
    for i, ammo in ipairs(kAmmoRows) do
        draw_patch_number(rows.have_x, rows.y[i], player.ammo(ammo), rows.digits, "STYSNUM")
        draw_patch_number(rows.most_x, rows.y[i], player.ammomax(ammo), rows.digits, "STYSNUM")
    end
end

local function draw_main_ammo(x, y)
    if player.ammo_type(1) > 0 then
        draw_big_number(x, y, player.main_ammo(), 3)
    end
end

local function draw_status_bar()
    fill_bar_sides()
    hud.draw_image(0, kBar.top, "STBAR")
    draw_main_ammo(kBar.ammo.x, kBar.ammo.y)
    draw_percent(kBar.health.x, kBar.health.y, player.health(), kBar.health.digits)
    if hud.game_mode() == "dm" then
        draw_big_number(kBar.frags.x, kBar.frags.y, player.frags(), kBar.frags.digits)
    else
        draw_arms()
    end
    hud.draw_image(kBar.face.x, kBar.face.y, face_state.picture)
    draw_percent(kBar.armour.x, kBar.armour.y, player.total_armor(), kBar.armour.digits)
    draw_keys(kBar.keys.x, kBar.keys.y)
    draw_ammo_rows()
end

local function draw_full_screen_hud()
    local layout = kFullScreen
    draw_percent(hud.x_left + layout.health.dx, layout.y, player.health(), 3)
    draw_percent(hud.x_left + layout.armour.dx, layout.y, player.total_armor(), 3)
    draw_main_ammo(hud.x_right + layout.ammo.dx, layout.y)
    draw_keys(hud.x_right + layout.keys.dx, layout.keys.y)
end

-- ---- The view ------------------------------------------------------------------------

local function draw_view(x, y, w, h)
    if hud.check_automap() then
        hud.render_automap(x, y, w, h)
        hud.draw_text(x + 2, y + h - 10, hud.map_title())
    else
        hud.render_world(x, y, w, h)
    end
end

function draw_all()
    hud.coord_sys(320, 200)
    update_face(hud.get_time())
    local layout = kLayouts[hud.which_hud() % 3]
    local width = hud.x_right - hud.x_left
    if layout == "status_bar" then
        draw_view(hud.x_left, 0, width, kBar.top)
        draw_status_bar()
    else
        draw_view(hud.x_left, 0, width, 200)
        if layout == "full_screen" then
            draw_full_screen_hud()
        end
    end
end

function begin_level()
    face_state.until_tic = 0
    face_state.priority = 0
    face_state.last_health = -1
end
